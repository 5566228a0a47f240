#include "host/widgets/data/QPField.h"

#include "host/core/ErrorReport.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSet.h"
#include "host/widgets/data/Glyphs.h"

namespace host {

TQPField::TQPField(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setIcon(glyphs::icon(glyphs::Glyph::Magnifier));
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            guarded([this] { OnClick(this); });
    });
}

} // namespace host
