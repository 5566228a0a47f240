// The schema and the demo-data generator.
#include "DemoCatalog.h"
#include "ServerFixture.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>

#include <stdexcept>

namespace {

class DemoDataTest : public ServerFixture {
protected:
    // Flattens the listed tables of one file into a single text that can be compared. raw() reads
    // the file named by `path`, so the member is pointed at the requested file for the duration
    // and then put back. The queries have no ORDER BY, so the order in which rows come back is
    // part of the comparison.
    QString dump(const QString& file) {
        const QString saved = path;
        path = file;
        QString text;
        for (const char* table : {"GN_EMPRE", "RL_EMPLE", "BI_PREND", "BI_PRTAL", "RL_EMTAL",
                                  "BI_EMPLE", "NM_CONTR", "GN_PROGR"})
            for (const QVariantList& row : raw(QStringLiteral("SELECT * FROM %1").arg(table)))
                for (const QVariant& value : row)
                    text += value.toString() + QLatin1Char('|');
        path = saved;
        return text;
    }
    int count(const QString& table) const {
        return raw(QStringLiteral("SELECT count(*) FROM %1").arg(table))[0][0].toInt();
    }
};

TEST_F(DemoDataTest, DefaultSizeHoldsRelatedRealisticRows) {
    EXPECT_EQ(count("GN_EMPRE"), 4);
    EXPECT_EQ(count("RL_EMPLE"), 60);
    EXPECT_EQ(count("RL_EMTAL"), 300);
    EXPECT_EQ(count("BI_PREND"), 24);
    // More sizes than garments means that at least one garment comes in several sizes.
    EXPECT_GT(count("BI_PRTAL"), count("BI_PREND"));
    EXPECT_GT(count("BI_EMPLE"), 0);
    EXPECT_GT(count("NM_CONTR"), count("BI_EMPLE")); // some employees hold two contracts
    EXPECT_TRUE(raw(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    // Rows without a size must exist in the demo data, so that the optional case is represented.
    EXPECT_GT(
        raw(QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE COD_TALL IS NULL"))[0][0].toInt(),
        0);
    const auto garments = raw(QStringLiteral("SELECT NOM_PREN FROM BI_PREND WHERE COD_EMPR = 1 "
                                             "ORDER BY COD_PREN"));
    QStringList names;
    for (const auto& row : garments)
        names << row[0].toString();
    EXPECT_EQ(names, QStringList({"CAMISA", "PANTALON", "BOTAS", "OVEROL", "CHAQUETA", "GUANTES"}));
    EXPECT_EQ(
        raw(QStringLiteral("SELECT PAT_PROG FROM GN_PROGR WHERE NOM_PROG = 'QBiPrend'"))[0][0],
        QVariant(QStringLiteral("/opt/quendal/QBiPrend.sdql")));
}

TEST_F(DemoDataTest, TaxNumbersCarryTheirCheckDigit) {
    // Modulo-11 check digit: the digits, from the right, are multiplied by 3, 7, 13, 17, 19, 23,
    // 29, 37 and 41. Here the sum is 1081, which leaves 3, and 11 - 3 = 8. The next number sums to
    // 1519, which leaves 1, and that is used directly.
    EXPECT_EQ(db::catalog::nit(890903938u), QStringLiteral("890.903.938-8"));
    EXPECT_EQ(db::catalog::nit(899999068u), QStringLiteral("899.999.068-1"));
}

TEST_F(DemoDataTest, LogosAreUncompressed24BitBitmaps) {
    const auto companies = open(QStringLiteral("DtsPGnEmpre"), {});
    for (const auto& row : companies.rows) {
        const QByteArray bmp = row[3].toByteArray();
        QDataStream in(bmp);
        // Bitmap headers are little-endian, while QDataStream reads big-endian by default. The
        // variables are then filled in header order, so their widths must match the fields
        // exactly.
        in.setByteOrder(QDataStream::LittleEndian);
        quint16 magic, reserved1, reserved2, planes, bits;
        quint32 fileSize, offset, headerSize, compression, imageSize;
        qint32 width, height;
        in >> magic >> fileSize >> reserved1 >> reserved2 >> offset >> headerSize >> width >>
            height >> planes >> bits >> compression >> imageSize;
        EXPECT_EQ(magic, 0x4D42); // "BM"
        EXPECT_EQ(fileSize, quint32(bmp.size()));
        // A 14-byte file header plus a 40-byte info header: the pixels follow at once, with no
        // palette between.
        EXPECT_EQ(offset, 54u);
        EXPECT_EQ(bits, 24);
        EXPECT_EQ(compression, 0u);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        // Each pixel row is padded to a multiple of 4 bytes: a width of 10 needs 30 bytes, and (30
        // + 3) / 4 * 4 gives 32.
        EXPECT_EQ(imageSize, quint32((width * 3 + 3) / 4 * 4 * height));
    }
}

TEST_F(DemoDataTest, SameSeedGivesTheSameDataAndAnotherSeedDoesNot) {
    const QString again = dir.filePath(QStringLiteral("otra.db"));
    const QString other = dir.filePath(QStringLiteral("distinta.db"));
    db::createDemoDatabase(again);
    db::createDemoDatabase(other, {.seed = 7});
    // The fixture's own file acts as the first build, so this also requires the default options to
    // give what the fixture holds.
    EXPECT_EQ(dump(again), dump(path));
    EXPECT_NE(dump(other), dump(path));
}

TEST_F(DemoDataTest, ExistingFileIsNeverOverwrittenAndImpossibleSizesLeaveNoFile) {
    const int before = count("RL_EMTAL");
    // Both creators must refuse a path that is already taken; the count below shows that the data
    // survived.
    EXPECT_THROW(db::createDemoDatabase(path), std::runtime_error);
    EXPECT_THROW(db::createSchema(path), std::runtime_error);
    EXPECT_EQ(count("RL_EMTAL"), before);

    const QString impossible = dir.filePath(QStringLiteral("imposible.db"));
    // An applicant can have a garment only once. With six garments in a company, two applicants
    // allow 2 * 6 = 12 assignments, so 13 is the first impossible number.
    EXPECT_THROW(db::createDemoDatabase(impossible, {.applicants = 2, .assignments = 13}),
                 std::invalid_argument);
    EXPECT_FALSE(QFile::exists(impossible));
}

TEST_F(DemoDataTest, HundredThousandApplicantsAndAssignmentsAreQuickAndServed) {
    const QString big = dir.filePath(QStringLiteral("grande.db"));
    QElapsedTimer clock;
    clock.start();
    db::createDemoDatabase(big, {.companies = 12, .applicants = 100'000, .assignments = 100'000});
    const qint64 elapsed = clock.elapsed();
    // The limit covers generation alone; the clock was read before the server opens the file.
    EXPECT_LT(elapsed, 15'000);
    RecordProperty("generation_ms", int(elapsed));

    appserver::LocalAppServer bigServer(big);
    // Fetches every row in one call, so a cap on the size of a result would show up as a smaller
    // count.
    const auto all = bigServer.open(kServer, QStringLiteral("DtsPRlEmtal"),
                                    QStringLiteral("SELECT * FROM RL_EMTAL ORDER BY COD_EMPL"), {});
    EXPECT_EQ(all.rows.size(), 100'000);
    const auto applicants = bigServer.open(kServer, QStringLiteral("DtsPGeneral"),
                                           QStringLiteral("SELECT count(*) FROM RL_EMPLE"), {});
    EXPECT_EQ(applicants.rows[0][0].toInt(), 100'000);
}

} // namespace
