#include "app/AboutTexts.h"

#ifndef VELMOOR_ABOUT_DESCRIPTION
#define VELMOOR_ABOUT_DESCRIPTION ""
#endif
#ifndef VELMOOR_PRIVACY_POLICY_URL
#define VELMOOR_PRIVACY_POLICY_URL ""
#endif
#ifndef VELMOOR_SUPPORT_EMAIL
#define VELMOOR_SUPPORT_EMAIL ""
#endif
#ifndef VELMOOR_LEGAL_NOTICE
#define VELMOOR_LEGAL_NOTICE ""
#endif

namespace VMRAppCommon {

const AboutTexts& GetAboutTexts()
{
    static const AboutTexts texts {VELMOOR_ABOUT_DESCRIPTION, VELMOOR_PRIVACY_POLICY_URL, VELMOOR_SUPPORT_EMAIL,
                                   VELMOOR_LEGAL_NOTICE};
    return texts;
}

}  // namespace VMRAppCommon
