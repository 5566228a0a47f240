/*
 * Tests a radio group and a combo box that are linked to a field of the current record. The radio
 * group translates the stored value into the index of a button, and the combo box writes the item
 * picked by the user into its field. A combo box without a field name is independent of the
 * record: it neither follows the cursor nor starts an edit.
 */
#include "WidgetFixture.h"

#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/DBComboBox.h"
#include "host/widgets/data/DBRadioGroup.h"

#include <QTest>

using namespace host;

namespace {

class DataControlsTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        assignments = query("SELECT COD_EMPR, COD_EMPL, COD_PREN, ACT_ESTA, ACT_USUA FROM RL_EMTAL "
                            "WHERE COD_EMPR = 1 ORDER BY COD_EMPL, COD_PREN",
                            "DtsPRlEmtal");
        assignments->Open();
        source.SetDataSet(assignments.get());
    }

    // Moves to the first record whose operation is `operation`.
    void moveToOperation(const QString& operation) {
        // A failed ASSERT leaves only this helper; the test that called it goes on with its next
        // line.
        ASSERT_TRUE(assignments->Locate("ACT_ESTA", operation));
    }

    std::unique_ptr<SClientDataSet> assignments;
    TDataSource source;
};

TEST_F(DataControlsTest, RadioGroupShowsWhichStoredValueTheRecordHolds) {
    TDBRadioGroup operation;
    operation.SetItems({"Adición", "Modificación"});
    operation.SetValues({"A", "M"});
    operation.SetDataSource(&source);
    operation.SetDataField("ACT_ESTA");
    moveToOperation("M");
    EXPECT_EQ(operation.ItemIndex(), 1);
    moveToOperation("A");
    EXPECT_EQ(operation.ItemIndex(), 0);
    assignments->Edit();
    assignments->FieldByName("ACT_ESTA")->SetAsString("X");
    // "X" is neither of the two stored values, so no button is chosen. Cancel brings back "A" and
    // with it index 0.
    EXPECT_EQ(operation.ItemIndex(), -1);
    assignments->Cancel();
    EXPECT_EQ(operation.ItemIndex(), 0);
}

TEST_F(DataControlsTest, ComboBoxWithoutFieldKeepsToItsItemsAndOneWithAFieldWritesThePick) {
    TDBComboBox sizes;
    sizes.SetDataSource(&source);
    sizes.AddItem("Talla S");
    sizes.AddItem("Talla M");
    EXPECT_EQ(sizes.Items(), (QStringList{"Talla S", "Talla M"}));
    sizes.SetItemIndex(1);
    assignments->Next();
    EXPECT_EQ(sizes.ItemIndex(), 1);
    emit sizes.activated(0);
    EXPECT_EQ(assignments->State(), dsBrowse);
    sizes.ClearItems();
    EXPECT_TRUE(sizes.Items().isEmpty());

    TDBComboBox user;
    user.AddItem("ANA");
    user.AddItem("LUIS");
    user.SetDataSource(&source);
    user.SetDataField("ACT_USUA");
    QList<QChar> keys;
    user.OnKeyPress = [&](QObject*, QChar& key) {
        keys << key;
        key = QChar(0);
    };
    QTest::keyClick(&user, 'l');
    // The filter saw the key and set it to 0, so no edit starts although "LUIS" begins with that
    // letter.
    EXPECT_EQ(keys, QList<QChar>{u'l'});
    EXPECT_EQ(assignments->State(), dsBrowse);
    // setCurrentIndex does not emit activated, so the signal is sent by hand to make this a pick
    // by the user.
    user.setCurrentIndex(1);
    emit user.activated(1);
    EXPECT_EQ(assignments->State(), dsEdit);
    EXPECT_EQ(assignments->FieldByName("ACT_USUA")->AsString(), "LUIS");
    assignments->Cancel();
    // findText gives -1 for a user who is not among the items, so the check holds for whatever
    // user the record has.
    EXPECT_EQ(user.ItemIndex(), user.findText(assignments->FieldByName("ACT_USUA")->AsString()));
}

} // namespace
