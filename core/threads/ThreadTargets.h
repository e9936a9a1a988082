// The application hands core the objects whose threads run GUI work and notification deliveries;
// core never reaches for the application object itself.
#pragma once

class QObject;

namespace DraveneCommon {

// The plain object made on the GUI thread at start-up; lives until the process ends.
void SetMainThreadObject(QObject* object);
QObject* GetMainThreadObject();

// The object of the notification thread: the application's worker thread, moved to itself.
// Set before the first notification is posted and kept until the process ends.
void SetNotificationThreadObject(QObject* object);
QObject* GetNotificationThreadObject();

}  // namespace DraveneCommon
