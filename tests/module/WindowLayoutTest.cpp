// The maintenance window at its designed client area, and below it.
#include "ModuleFixture.h"

#include "DLLUFORM.h"
#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The helpers are static because they work on the global window. A test sets the size through
// showWithClientArea() first and reads positions afterwards; after switching the detail view it
// must run the events again, or it would measure the old layout.
class WindowLayout : public ModuleFixture {
protected:
    // Shows the window with the given client area (below its menu bar) and lays it out.
    static void showWithClientArea(int width, int height) {
        FrmRlEmtal->show();
        FrmRlEmtal->SetClientSize(width, height);
        // Layouts are applied while events run; without this the geometry read next could still be
        // the previous one.
        QApplication::processEvents();
    }
    static QWidget* part(const char* name) {
        auto* widget = FrmRlEmtal->findChild<QWidget*>(QString::fromLatin1(name));
        // A missing part is reported by name but does not stop the test, and callers use the
        // result directly, so the names must match the window's object names.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(WindowLayout, PartsHaveTheirDesignedSizesAtTheDesignedClientArea) {
    showWithClientArea(724, 441);
    // The client area leaves the menu bar out: the window's height is 441 plus the bar.
    EXPECT_EQ(FrmRlEmtal->height() - FrmRlEmtal->MMnFrm->height(), 441);
    FrmRlEmtal->MostrarDetalle(true);
    QApplication::processEvents();
    // -1: not part of the design.
    const struct {
        // Positions are relative to the part's parent, as geometry() gives them, not to the
        // window.
        const char* name;
        int left, top, width, height;
    } parts[] = {
        {"PnlFrmPrncpal", -1, -1, 724, 376}, {"Panel2", -1, -1, 722, 374},
        {"PnlGrdFrm", -1, -1, 718, 308},     {"ScBFrm", -1, -1, 706, 296},
        {"pnlAuditor", -1, 310, 718, -1},    {"dbrgAuditor", 397, -1, -1, -1},
        {"PnlStatus", -1, 348, 718, -1},     {"GridPanel1", -1, -1, 724, -1},
        {"PnlQuendal", 538, -1, -1, -1},     {"ImgQuendal", -1, -1, -1, 61},
        {"PnlMenu", -1, -1, 537, -1},        {"Pnl1", 20, 3, 665, 266},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.name);
        const QRect shown = part(p.name)->geometry();
        // Only designed values from 0 up are compared: for pnlAuditor that means the top, 310, and
        // the width, 718.
        for (const auto& [designed, actual] : {std::pair{p.left, shown.left()},
                                               {p.top, shown.top()},
                                               {p.width, shown.width()},
                                               {p.height, shown.height()}})
            if (designed >= 0)
                EXPECT_EQ(actual, designed);
    }
    FrmRlEmtal->MostrarDetalle(false);
    QApplication::processEvents();
    // Back in the list view, the grid fills the same 706 by 296 that ScBFrm had in the detail
    // view.
    EXPECT_EQ(FrmRlEmtal->DBGFrm->size(), QSize(706, 296));
}

// Named parts that share a parent and overlap, or stick out of their parent.
QStringList overlaps(const QWidget& parent) {
    QStringList found;
    QList<const QWidget*> parts;
    for (const QObject* child : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // Windows of their own, such as dialogs, are not laid out inside the parent, and hidden
        // parts take no visible room. Visibility is asked relative to the parent, so it does not
        // depend on the parent being shown.
        if (!widget || widget->isWindow() || !widget->isVisibleTo(&parent))
            continue;
        // Goes down before the name is checked, so named parts inside an unnamed container are
        // still examined.
        found << overlaps(*widget);
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(u"qt_"))
            continue;
        // What a scroll area holds may be larger than its viewport: that is what it scrolls.
        if (parent.objectName() != QLatin1String("qt_scrollarea_viewport") &&
            !parent.rect().contains(widget->geometry()))
            found << widget->objectName() + QStringLiteral(" sticks out of ") + parent.objectName();
        // Compared only with the siblings already seen, so each pair is reported once: of A, B and
        // C, B meets A, then C meets A and B.
        for (const QWidget* other : std::as_const(parts)) {
            if (other->geometry().intersects(widget->geometry()))
                found << other->objectName() + QStringLiteral(" overlaps ") + widget->objectName();
        }
        parts << widget;
    }
    return found;
}

// Labels whose caption is wider or taller than the label.
QStringList clippedCaptions(const QWidget& window) {
    QStringList found;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(&window))
            continue;
        // Measured as drawn, without the ampersand that marks a mnemonic: "&Talla" takes the width
        // of "Talla".
        const QSize needed = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
        // The text has only the contents rectangle, which is the label less its frame and margins.
        if (needed.width() > label->contentsRect().width() ||
            needed.height() > label->contentsRect().height())
            found << QStringLiteral("%1 \"%2\" needs %3x%4 in %5x%6")
                         .arg(label->objectName(), label->text())
                         .arg(needed.width())
                         .arg(needed.height())
                         .arg(label->contentsRect().width())
                         .arg(label->contentsRect().height());
    }
    return found;
}

TEST_F(WindowLayout, NothingOverlapsAndEveryCaptionFits) {
    // The designed area and a larger one, each in the list and the detail view, since the parts
    // move when the window grows.
    for (const QSize client : {QSize(724, 441), QSize(1000, 600)}) {
        SCOPED_TRACE(client.width());
        showWithClientArea(client.width(), client.height());
        for (const bool detalle : {false, true}) {
            FrmRlEmtal->MostrarDetalle(detalle);
            QApplication::processEvents();
            // Comparing with an empty list makes a failure print which parts collide.
            EXPECT_EQ(overlaps(*FrmRlEmtal), QStringList());
            EXPECT_EQ(clippedCaptions(*FrmRlEmtal), QStringList());
        }
    }
}

TEST_F(WindowLayout, BelowTheDesignedSizeTheWindowScrollsDownToASensibleMinimum) {
    const QSize minimum = FrmRlEmtal->minimumSize();
    EXPECT_GE(minimum.width(), 320);
    EXPECT_GE(minimum.height(), 200);
    // The minimum has to be narrower than the design, or the scrolling checked below would never
    // be needed.
    EXPECT_LT(minimum.width(), 724);
    showWithClientArea(minimum.width(), minimum.height());
    auto* forma = FrmRlEmtal->findChild<QScrollArea*>(QStringLiteral("scrForma"));
    ASSERT_NE(forma, nullptr);
    // The top bar needs more than the minimum width: the window scrolls instead of squeezing.
    EXPECT_TRUE(forma->horizontalScrollBar()->isVisible());
    EXPECT_EQ(overlaps(*FrmRlEmtal), QStringList());
    // The detail view scrolls its panel rather than cutting its controls off.
    FrmRlEmtal->MostrarDetalle(true);
    QApplication::processEvents();
    EXPECT_TRUE(FrmRlEmtal->ScBFrm->verticalScrollBar()->isVisible());
    // The field's geometry is in its parent's coordinates, so it can be compared with Pnl1's own
    // rectangle: the field lies wholly inside the panel that scrolls.
    EXPECT_TRUE(FrmRlEmtal->Pnl1->rect().contains(FrmRlEmtal->QPFDET_TALL->geometry()));
    FrmRlEmtal->MostrarDetalle(false);
    FrmRlEmtal->resize(100, 100);
    // Qt raises a smaller request to the minimum size. expandedTo takes the larger value on each
    // side, and with a minimum of at least 320 by 200 the result is the minimum itself.
    EXPECT_EQ(FrmRlEmtal->size(), minimum.expandedTo(QSize(100, 100)));
    // Back at the designed size everything fits, and both scroll bars have to go away again.
    showWithClientArea(724, 441);
    EXPECT_FALSE(forma->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(forma->verticalScrollBar()->isVisible());
}

TEST_F(WindowLayout, TheCompanySelectorShowsTheWholeNameOrSaysItIsCutAndNeverStretches) {
    host::TQsCmbCodigo* empresas = FrmRlEmtal->cmbEmpresa;
    const QString nombre = QStringLiteral("1 - CONFECCIONES ANDINAS S.A.S.");
    empresas->setItemText(0, nombre);
    empresas->SetItemIndex(0);
    showWithClientArea(724, 441);
    // Makes sure the name really is cut; if it fitted, the ellipsis and the tooltip below would
    // prove nothing.
    ASSERT_NE(empresas->TextoMostrado(), nombre) << "the name is longer than the design's room";
    // 0x2026 is the ellipsis character; the tooltip then carries the whole name.
    EXPECT_TRUE(empresas->TextoMostrado().endsWith(QChar(0x2026)));
    EXPECT_EQ(empresas->toolTip(), nombre);
    EXPECT_GE(part("ImgQuendal")->width(), 50) << "the logo keeps its proportions";

    showWithClientArea(1600, 900);
    EXPECT_EQ(empresas->TextoMostrado(), nombre);
    // With the whole name in view the tooltip is no longer needed and must be cleared, not left
    // from the narrower size.
    EXPECT_TRUE(empresas->toolTip().isEmpty());
    EXPECT_LT(empresas->width(), 350) << "as wide as its names, not as the window";
    // The logo's right edge is converted to window coordinates, since its own position is relative
    // to its parent; it must reach at least 1590 of 1600.
    const QWidget* logo = part("ImgQuendal");
    EXPECT_GE(logo->mapTo(FrmRlEmtal, QPoint(logo->width(), 0)).x(), 1600 - 10)
        << "the logo stays at the right edge";
}

TEST_F(WindowLayout, TheWindowHasItsOwnIcon) {
    const QIcon icon = FrmRlEmtal->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // Exactly one size is expected, so adding another to the icon means changing this list.
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(48, 48)});
}

TEST_F(WindowLayout, TheLookupDialogsVersionFitsItsLabel) {
    // The longest caption the dialog shows: a year of four digits after one of two.
    Captura->LblVersion->setText(QStringLiteral("Versión 88.0 2088"));
    Captura->show();
    QApplication::processEvents();
    // The label keeps its designed size even with the longest caption, so the caption has to fit
    // in 67 by 12 rather than stretch it.
    EXPECT_EQ(Captura->LblVersion->size(), QSize(67, 12));
    EXPECT_EQ(clippedCaptions(*Captura), QStringList());
    // Captura is a global that this test did not create, so it is hidden again rather than left
    // open.
    Captura->hide();
}

} // namespace
