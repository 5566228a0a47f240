// Qt's own texts in Spanish once the host's translator is installed.
#include "host/widgets/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Translated texts are fetched when the menu and buttons are built, so the translator must be
// installed before them.
TEST(QtTexts, ContextMenusAndStandardButtonsSpeakSpanish) {
    const std::unique_ptr<QTranslator> translator = host::spanishQtTranslator();
    ASSERT_NE(translator, nullptr) << "Qt's translations are not installed";
    QApplication::installTranslator(translator.get());

    QLineEdit edit(QStringLiteral("texto"));
    edit.selectAll();
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        // An action's text may carry a shortcut after a tab and an ampersand for the mnemonic;
        // both are cut so that only the words are compared.
        if (!action->isSeparator())
            entries << action->text().section(u'\t', 0, 0).remove(u'&');
    }
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    const QString cancel = buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&');
    // Removed before the expectations, once the texts are copied, so that later tests in the
    // process don't run in Spanish.
    QApplication::removeTranslator(translator.get());

    EXPECT_EQ(entries, (QStringList{"Deshacer", "Rehacer", "Cortar", "Copiar", "Pegar", "Borrar",
                                    "Seleccionar todo"}));
    EXPECT_EQ(cancel, "Cancelar");
}

} // namespace
