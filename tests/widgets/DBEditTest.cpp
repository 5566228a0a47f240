#include "WidgetFixture.h"

#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/DBEdit.h"

#include <QApplication>
#include <QTest>

using namespace host;

namespace {

// Assignments of company 1 in a dataset that posts through the main-table provider.
class DBEditTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        assignments = assignmentsOfCompanyOne();
        assignments->Open();
        source.SetDataSet(assignments.get());
        user.SetDataSource(&source);
        user.SetDataField("ACT_USUA");
    }

    // Asks the table itself, by the key of the current record, so a value held only in the client
    // dataset does not count as stored.
    QString storedUser() {
        return column(QStringLiteral("SELECT ACT_USUA FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                     "COD_EMPL = %1 AND COD_PREN = %2")
                          .arg(assignments->FieldByName("COD_EMPL")->AsString(),
                               assignments->FieldByName("COD_PREN")->AsString()))
            .value(0)
            .toString();
    }

    // Declared before the source and the edit that refer to it: members are destroyed in reverse
    // order, so the dataset goes last.
    std::unique_ptr<SClientDataSet> assignments;
    TDataSource source;
    TDBEdit user;
};

TEST_F(DBEditTest, ShowsTheCurrentRecordAndFollowsTheCursor) {
    const QString first = assignments->FieldByName("ACT_USUA")->AsString();
    EXPECT_EQ(user.text(), first);
    EXPECT_EQ(user.maxLength(), 8);
    assignments->Last();
    EXPECT_EQ(user.text(), assignments->FieldByName("ACT_USUA")->AsString());
    user.SetDataField("COD_EMPL");
    EXPECT_EQ(user.text(), assignments->FieldByName("COD_EMPL")->DisplayText());
    assignments->Close();
    EXPECT_TRUE(user.text().isEmpty());
    EXPECT_EQ(user.Field(), nullptr);
}

// A long walk is shown where it ends, once events run; an edit meanwhile shows and posts the
// record it is on, never the text of a record passed on the way.
TEST_F(DBEditTest, AWalkShowsWhereItEndsAndAnEditOnTheWayTakesItsOwnRecord) {
    const int records = assignments->RecordCount();
    ASSERT_GT(records, 40);
    QApplication::processEvents();
    QStringList users;
    for (assignments->First(); !assignments->Eof(); assignments->Next())
        users << assignments->FieldByName("ACT_USUA")->AsString();
    ASSERT_GT(users.size(), 40);
    assignments->Last();
    QApplication::processEvents();
    EXPECT_EQ(user.text(), users.last());

    assignments->First();
    for (int i = 0; i < 30; ++i)
        assignments->Next();
    assignments->SetRecNo(31);
    assignments->Edit();
    EXPECT_EQ(user.text(), users[30]);
    assignments->Post();
    EXPECT_EQ(assignments->FieldByName("ACT_USUA")->AsString(), users[30]);
    EXPECT_EQ(storedUser(), users[30]);
}

TEST_F(DBEditTest, TypingStartsAnEditAndThePostWritesTheTextToTheServer) {
    user.selectAll();
    QTest::keyClicks(&user, "prueba");
    EXPECT_EQ(assignments->State(), dsEdit);
    EXPECT_TRUE(user.Modified());
    // The field takes the text only when the record is posted (or Enter / leaving the edit).
    EXPECT_NE(assignments->FieldByName("ACT_USUA")->AsString(), "prueba");
    assignments->Post();
    EXPECT_EQ(assignments->State(), dsBrowse);
    EXPECT_EQ(assignments->FieldByName("ACT_USUA")->AsString(), "prueba");
    EXPECT_EQ(storedUser(), "prueba");
}

TEST_F(DBEditTest, EnterWritesTheTextIntoTheField) {
    user.selectAll();
    QTest::keyClicks(&user, "ab");
    QTest::keyClick(&user, Qt::Key_Return);
    EXPECT_EQ(assignments->FieldByName("ACT_USUA")->AsString(), "ab");
    EXPECT_FALSE(user.Modified());
}

TEST_F(DBEditTest, KeyFilterSeesEveryCharacterBeforeTheEditAndMayDiscardIt) {
    // The guard of the applicant code: nothing passes outside insertion.
    QList<QChar> seen;
    user.OnKeyPress = [&](QObject* sender, QChar& key) {
        EXPECT_EQ(sender, &user);
        seen << key;
        if (assignments->State() != dsInsert)
            key = QChar(0);
    };
    const QString before = user.text();
    // Puts the cursor at the end, so that Backspace would have a character to remove if the filter
    // let it through.
    user.end(false);
    QTest::keyClick(&user, Qt::Key_Backspace);
    QTest::keyClicks(&user, "x1");
    // Backspace reaches the filter as character 8. Setting a character to 0 discards the key, so
    // neither the text nor the dataset's state changes.
    EXPECT_EQ(seen, (QList<QChar>{QChar(8), u'x', u'1'}));
    EXPECT_EQ(user.text(), before);
    EXPECT_EQ(assignments->State(), dsBrowse);

    assignments->Insert();
    // In insert state the same filter lets the keys pass: a, b and c, less the last one by
    // Backspace, leave "ab".
    QTest::keyClicks(&user, "abc");
    QTest::keyClick(&user, Qt::Key_Backspace);
    EXPECT_EQ(user.text(), "ab");
}

TEST_F(DBEditTest, KeyFilterMayReplaceTheCharacter) {
    user.OnKeyPress = [](QObject*, QChar& key) { key = key.toUpper(); };
    user.selectAll();
    QTest::keyClicks(&user, "zq");
    EXPECT_EQ(user.text(), "ZQ");
}

TEST_F(DBEditTest, EditsThatMayNotChangeTheRecordNeverWrite) {
    const QString original = assignments->FieldByName("ACT_USUA")->AsString();

    // Without AutoEdit the keys are refused while the dataset browses.
    source.SetAutoEdit(false);
    user.selectAll();
    QTest::keyClicks(&user, "nuevo");
    EXPECT_EQ(user.text(), original);
    EXPECT_EQ(assignments->State(), dsBrowse);
    source.SetAutoEdit(true);

    // A read-only edit: the dataset is edited through another control, this one stays out.
    user.SetReadOnly(true);
    QTest::keyClicks(&user, "nuevo");
    EXPECT_EQ(assignments->State(), dsBrowse);
    user.SetReadOnly(false);

    // Text typed into an edit that is disabled before the post is not written.
    user.selectAll();
    QTest::keyClicks(&user, "tarde");
    // Typing has already put the dataset in edit state, so the post below is allowed and goes
    // through without the text of the edit.
    user.setEnabled(false);
    assignments->Post();
    EXPECT_EQ(assignments->FieldByName("ACT_USUA")->AsString(), original);
    EXPECT_EQ(storedUser(), original);
}

TEST_F(DBEditTest, TextThatDoesNotConvertCancelsThePost) {
    TDBEdit code;
    code.SetDataSource(&source);
    code.SetDataField("COD_PREN");
    code.selectAll();
    QTest::keyClicks(&code, "doce");
    // The post takes the text over first, and "doce" is no number for COD_PREN. The dataset stays
    // in edit state and the text stays in the control, where the user can correct it.
    EXPECT_ANY_THROW(assignments->Post());
    EXPECT_EQ(assignments->State(), dsEdit);
    EXPECT_EQ(code.text(), "doce");
}

} // namespace
