// The application object as the framework sees it: a plain QObject whose named properties (its
// "title") are read through Qt's property system. The application fills it when it is made and
// empties it before it goes, so readers find null before and after.
#pragma once

class QObject;

namespace VMRApp {

QObject* Instance();
void SetInstance(QObject* application);

}  // namespace VMRApp
