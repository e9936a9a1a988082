#include "ui/framework/DVBaseQMLModel.h"

#include <QThread>

#include "core/threads/QueuedCall.h"
#include "core/threads/ThreadTargets.h"

void DeleteQObjectSafely(QObject* object)
{
    if (object == nullptr)
        return;
    if (object->thread() != QThread::currentThread())
        object->deleteLater();
    else
        delete object;
}

DVBaseQMLModel::DVBaseQMLModel() : QObject(nullptr) {}

DVBaseQMLModel::~DVBaseQMLModel()
{
    selfReference_.reset();
}

void DVBaseQMLModel::retainFor(QObject* forObject)
{
    if (forObject == nullptr)
        return;
    ++retainCount_;
    if (retainCount_ == 1) {
        selfReference_ = weak_from_this().lock();
        if (!selfReference_) {
            // Nobody owns the model: nothing to hold and, so that a later real retain still takes
            // its self reference, nothing to release either.
            --retainCount_;
            return;
        }
    }
    connect(forObject, &QObject::destroyed, this, &DVBaseQMLModel::ReleaseRetain);
}

void DVBaseQMLModel::ReleaseRetain()
{
    if (retainCount_ <= 0)
        return;
    if (--retainCount_ == 0) {
        // May be the last owner: the model goes inside this reset.
        auto self = std::move(selfReference_);
        self.reset();
    }
}

void DVBaseQMLModel::MoveToGuiThread()
{
    if (QObject* anchor = DraveneCommon::GetMainThreadObject())
        moveToThread(anchor->thread());
}

bool DVBaseQMLModel::OnOwnThread() const
{
    return thread() == QThread::currentThread();
}

void DVBaseQMLModel::PostToModelThread(std::function<void()> step)
{
    QMetaObject::invokeMethod(this, DraveneCommon::QueuedCall(std::move(step)), Qt::QueuedConnection);
}
