#include "assets/mime/GMimeHandles.h"

#include <glib-object.h>

namespace DraveneMIMEEngineCommon {

void UnrefGObject(void* object)
{
    if (object != nullptr)
        g_object_unref(object);
}

void UnrefDateTime(GDateTime* dateTime)
{
    if (dateTime != nullptr)
        g_date_time_unref(dateTime);
}

void* RefGObject(void* object)
{
    return object != nullptr ? g_object_ref(object) : nullptr;
}

}  // namespace DraveneMIMEEngineCommon
