// The about window's texts: settings of the product fixed at build time, empty by default (the
// window then leaves them out).
#pragma once

#include <string>

namespace VMRAppCommon {

struct AboutTexts {
    std::string description;
    std::string privacyPolicyUrl;
    std::string supportEmail;
    std::string legalNotice;
};

const AboutTexts& GetAboutTexts();

}  // namespace VMRAppCommon
