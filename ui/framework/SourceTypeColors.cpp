#include "ui/framework/SourceTypeColors.h"

std::string GetSourceTypeColor(int sourceType)
{
    switch (sourceType) {
    case 0:
    case 1:
    case 38:
    case 39: return "#9ebbea";
    case 2: return "#7f4de6";
    case 3: return "#005397";
    case 4: return "#02b4f0";
    case 6:
    case 7: return "#c71c22";
    case 8:
    case 9: return "#e7b01b";
    case 10:
    case 16:
    case 37:
    case 40:
    case 43: return "#1c82cc";
    case 18:
    case 21: return "#336e99";
    case 19:
    case 22:
    case 23:
    case 24:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 44: return "#2678a6";
    case 25: return "#e15c4f";
    case 41: return "#eb3c00";
    case 42: return "#046db2";
    default: return "Blue";
    }
}
