// A page made on a worker is on its workflow's stack as soon as the worker pushes it, while what
// its setters gave it before the push still waits in the GUI thread's queue: a test that has found
// the page delivers those first, and then reads the page as it was pushed.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace VelmoorTest {

template <class Model>
Model* Settled(Model* model)
{
    if (model && model->thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(model);
    return model;
}

}  // namespace VelmoorTest
