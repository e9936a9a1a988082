// The generated source that carries the program's empty PST (BuildEmptyTemplate) as a zstd frame.
// The tool pstemptytemplate writes it into pst/store/; a test renders it again and compares.
#pragma once

#include <string>

#include "tests/pstbuilder/NdbFileBuilder.h"

namespace VelmoorTest::PstBuilder {

// Where the generated source lives, relative to the project's root.
inline constexpr const char* kEmptyTemplateSourcePath = "pst/store/PSTEmptyTemplateData.cpp";

// The whole text of the generated source for the empty PST's bytes.
std::string RenderEmptyTemplateSource(const Bytes& file);

}  // namespace VelmoorTest::PstBuilder
