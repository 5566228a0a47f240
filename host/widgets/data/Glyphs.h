// The glyphs of the host's data buttons, drawn at run time so that they follow the palette.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QIcon>
#include <QPixmap>

namespace host::glyphs {

enum class Glyph {
    First,
    Prior,
    Next,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh,
    Magnifier,
    Note,
};

// The glyph in its normal and its disabled (grey) state.
QUENDAL_WIDGETS_EXPORT QIcon icon(Glyph glyph);

// The product logo, for the top bar of the windows.
QUENDAL_WIDGETS_EXPORT QPixmap logo();

} // namespace host::glyphs
