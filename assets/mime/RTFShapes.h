// Word's shapes around the pictures of an RTF text. A shape ("shp", or a group of shapes
// "shpgrp") holds its own pictures in its instructions ("shpinst", e.g. the "pib" property) and
// a drawing of itself ("shprslt") for readers that do not know shapes; a reader that knows them
// ignores that drawing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/mime/RTFPictures.h"

namespace DraveneMIMEEngineCommon {

struct RTFPictureShape {
    // The picture lies in the drawing of a shape that holds a picture of its own.
    bool alternative = false;
    // The outermost closed shape whose instructions hold the picture, outside a text box's text
    // (-1 and 0 when none): the picture stands for that whole shape.
    int32_t shapeStart = -1;
    int32_t shapeLength = 0;
};

// One entry per picture of `pictures`, in the same order. Each picture is placed by the closing
// "}" of its group (by its data when the group is unknown). Groups nested deeper than
// kMaxRTFGroupDepth end the walk; the pictures not reached keep the default entry.
std::vector<RTFPictureShape> FindRTFPictureShapes(std::string_view text, const std::vector<RTFPicture>& pictures);

}  // namespace DraveneMIMEEngineCommon
