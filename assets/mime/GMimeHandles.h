// Shared owners of GObject references (GMime messages, parts, streams) and GLib date-times.
#pragma once

#include <memory>

#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

void UnrefGObject(void* object);
void UnrefDateTime(GDateTime* dateTime);
void* RefGObject(void* object);

// Takes over a reference the caller owns; null gives an empty handle.
template <class T>
std::shared_ptr<T> AdoptGObject(T* object)
{
    if (object == nullptr)
        return {};
    return std::shared_ptr<T>(object, [](T* o) { UnrefGObject(o); });
}

// Adds a reference of its own.
template <class T>
std::shared_ptr<T> ShareGObject(T* object)
{
    if (object == nullptr)
        return {};
    RefGObject(object);
    return AdoptGObject(object);
}

using DateTimeHandle = std::shared_ptr<GDateTime>;

inline DateTimeHandle AdoptDateTime(GDateTime* dateTime)
{
    if (dateTime == nullptr)
        return {};
    return DateTimeHandle(dateTime, UnrefDateTime);
}

}  // namespace DraveneMIMEEngineCommon
