/*
 * Builds every demo row in memory from one seeded random engine, so that a writer can later store
 * the tables one by one. generateDemoTables first rejects sizes the arithmetic cannot handle, then
 * a generator runs four filling steps and hands over their rows. The steps share the engine, so a
 * draw that is added, removed or moved changes the values drawn after it. Garments and sizes are
 * repeated for each company, which lets an applicant be assigned any garment of the catalogue
 * within their own company.
 */
#include "DemoGenerator.h"

#include "Bitmap.h"
#include "DemoCatalog.h"

#include <QDateTime>

#include <array>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>

namespace db {
namespace {

// Decomposition splits an accented letter into its base letter and a combining mark, and the
// filter drops the mark: "Muñoz" becomes "munoz". Spaces, digits and punctuation go too.
QString asciiLower(const QString& text) {
    QString plain;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.isLetter() && c.unicode() < 128)
            plain += c.toLower();
    return plain;
}

// Deterministic, plausible data for `size`.
class DemoGenerator {
public:
    explicit DemoGenerator(const DemoSize& size) : size_(size), random_(size.seed) {}

    // Can be used once per generator, because the rows are moved out of the member tables.
    DemoTables run() {
        companies();
        garments();
        applicants();
        programs();
        DemoTables tables;
        // Referenced tables come before those that refer to them: companies first, garments before
        // sizes, applicants before assignments, employees before contracts. The writers insert in
        // this order.
        for (Table* table : {&companies_, &garments_, &sizes_, &applicants_, &assignments_,
                             &employees_, &contracts_, &programs_})
            tables.push_back(std::move(table->rows));
        return tables;
    }

private:
    // A table being filled: add(...) appends one row of values in column order.
    struct Table {
        Table(const char* name, std::initializer_list<const char*> columns) {
            rows.name = QString::fromLatin1(name);
            for (const char* column : columns)
                rows.columns << QString::fromLatin1(column);
        }
        // The braced list keeps the argument order, so callers pass one value per column, in the
        // order the table was declared with.
        template <typename... Values> void add(const Values&... values) {
            rows.rows.append(QVariantList{value(values)...});
        }
        // An empty optional becomes an invalid QVariant, which both writers store as NULL.
        static QVariant value(const std::optional<QString>& text) {
            return text ? QVariant(*text) : QVariant();
        }
        template <typename T> static QVariant value(const T& plain) { return QVariant(plain); }

        TableRows rows;
    };

    // The list must not be empty, since its size is the divisor.
    template <typename T> const T& pick(std::span<const T> list) {
        return list[random_() % list.size()];
    }
    QString word(std::span<const char* const> list) { return QString::fromUtf8(pick(list)); }

    // A time during 2025, stored as the text the server reads and writes.
    QString timestamp() {
        static const QDateTime start(QDate(2025, 1, 2), QTime(7, 0), Qt::UTC);
        // The offset stays below 360 days, so the latest result is 2025-12-28 06:59:59.999. It can
        // reach about 31 thousand million milliseconds, hence the 64-bit type.
        const qint64 msecs = qint64(random_() % (360u * 86400u)) * 1000 + random_() % 1000;
        return start.addMSecs(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }

    void companies() {
        const auto names = catalog::companyNames();
        for (int company = 1; company <= size_.companies; ++company) {
            const size_t index = size_t(company - 1);
            QString name = QString::fromUtf8(names[index % names.size()]);
            // Once the names run out they start again with a branch number: with 10 names, company
            // 11 takes the first name plus " - SUCURSAL 2".
            if (index >= names.size())
                name += QStringLiteral(" - SUCURSAL %1").arg(index / names.size() + 1);
            companies_.add(company, name, catalog::nit(900'000'000u + random_() % 2'000'000u),
                           logo(company));
        }
    }

    // A 64 x 32 banner in the company's colour with a light diagonal band and a dark frame.
    static QByteArray logo(int company) {
        constexpr std::array colours{Rgb{0, 82, 155},  Rgb{178, 34, 34}, Rgb{0, 128, 96},
                                     Rgb{230, 140, 0}, Rgb{96, 57, 140}, Rgb{40, 40, 40}};
        // Six colours are used in turn, so company 7 has the same one as company 1.
        const Rgb base = colours[size_t(company - 1) % colours.size()];
        return bitmap24(64, 32, [base](int x, int y) {
            // The two-pixel frame is tested first, so the band never paints over it.
            if (x < 2 || y < 2 || x >= 62 || y >= 30)
                return Rgb{20, 20, 20};
            // The band is 13 pixels wide and moves two pixels right for each step in y: at y = 10
            // it covers x from 21 to 33.
            if (const int band = x - 2 * y; band > 0 && band < 14)
                return Rgb{240, 240, 240};
            return base;
        });
    }

    void garments() {
        for (int company = 1; company <= size_.companies; ++company) {
            for (const catalog::Garment& g : catalog::garments()) {
                garments_.add(company, double(g.code), QString::fromUtf8(g.name),
                              QString::fromUtf8(g.material));
                for (const catalog::Size& s : g.sizes)
                    sizes_.add(company, double(g.code), QString::fromUtf8(s.code),
                               QString::fromUtf8(s.description));
            }
        }
    }

    // Applicants spread over the companies in turn, each with an even share of the assignments
    // on distinct garments; every tenth applicant was hired and holds a contract.
    void applicants() {
        const auto garmentList = catalog::garments();
        // The remainder goes to the first applicants: 10 assignments over 4 applicants give 3, 3,
        // 2 and 2. The zero checks avoid a division by zero.
        const int perApplicant = size_.applicants > 0 ? size_.assignments / size_.applicants : 0;
        const int extra = size_.applicants > 0 ? size_.assignments % size_.applicants : 0;
        std::vector<int> contractNumbers(size_t(size_.companies), 0);
        int sequence = 0;

        for (int i = 0; i < size_.applicants; ++i) {
            const int company = i % size_.companies + 1;
            // Each applicant draws from a separate block of 113 codes, so codes cannot repeat: i =
            // 1 gives 10,000,113 to 10,000,225.
            const double code = 10'000'000.0 + i * 113.0 + random_() % 113;
            QString names = word(catalog::firstNames());
            if (random_() % 3 == 0)
                names += QLatin1Char(' ') + word(catalog::firstNames());
            const QString firstSurname = word(catalog::surnames());
            const QString surnames = firstSurname + QLatin1Char(' ') + word(catalog::surnames());
            applicants_.add(company, code, names, surnames);

            // A random choice of distinct garments: the first `count` of a shuffled list.
            std::vector<size_t> order(garmentList.size());
            std::iota(order.begin(), order.end(), size_t(0));
            const int count = perApplicant + (i < extra ? 1 : 0);
            for (int n = 0; n < count; ++n) {
                // Picks from the positions not used yet, n to the end. checkSize keeps the count
                // within the catalogue, so the divisor is at least 1.
                const size_t chosen = size_t(n) + random_() % (garmentList.size() - size_t(n));
                std::swap(order[size_t(n)], order[chosen]);
                const catalog::Garment& g = garmentList[order[size_t(n)]];
                std::optional<QString> sizeCode;
                // About one assignment in 25 has no size; the others take a size of that very
                // garment.
                if (random_() % 25 != 0)
                    sizeCode = QString::fromUtf8(pick(g.sizes).code);
                // The sequence number runs on over all applicants and companies.
                assignments_.add(word(catalog::userCodes()), timestamp(),
                                 QString::fromLatin1(random_() % 4 == 0 ? "M" : "A"), company, code,
                                 double(g.code), sizeCode, ++sequence);
            }

            if (i % 10 != 3)
                continue;
            // Drawn once, so that the employee's entry date and the current contract's start
            // agree.
            const QString hired = timestamp();
            // Salaries run from 1,300,000 to 5,990,000 in steps of 10,000, and telephones are a 3
            // followed by nine digits. The address uses only the first given name and first
            // surname, in plain letters.
            employees_.add(company, code, names, surnames, word(catalog::jobTitles()),
                           1'300'000.0 + (random_() % 470) * 10'000.0, hired,
                           QStringLiteral("3%1").arg(100'000'000u + random_() % 900'000'000u),
                           QStringLiteral("%1.%2@empresa%3.com.co")
                               .arg(asciiLower(names.section(QLatin1Char(' '), 0, 0)),
                                    asciiLower(firstSurname))
                               .arg(company));
            int& number = contractNumbers[size_t(company - 1)];
            // Holds for i = 3, 53, 103 and so on, all of them hired applicants. The old contract
            // is added first to get the lower number, and it ends before the earliest possible
            // hiring date.
            if (i % 50 == 3) // an earlier, finished contract
                contracts_.add(company, ++number, code, QStringLiteral("TERMINO FIJO"),
                               QStringLiteral("2023-02-01 00:00:00.000"),
                               std::optional<QString>(QStringLiteral("2024-01-31 00:00:00.000")));
            // Whatever type is drawn, the current contract has no end date.
            contracts_.add(company, ++number, code, word(catalog::contractTypes()), hired,
                           std::optional<QString>());
        }
    }

    void programs() {
        const std::array rows{
            std::array{"QBiPrend", "Prendas de dotación", "BI_PREND"},
            std::array{"QRlEmple", "Postulantes", "RL_EMPLE"},
            std::array{"QRlEmtal", "Tallas de Postulantes", "RL_EMTAL"},
        };
        for (const auto& [name, description, table] : rows)
            programs_.add(QString::fromUtf8(name),
                          QStringLiteral("/opt/quendal/%1.sdql").arg(QString::fromUtf8(name)),
                          QString::fromUtf8(description), QString::fromUtf8(table));
    }

    DemoSize size_;
    std::mt19937 random_; // its output sequence is fixed by the standard: same seed, same data
    // The column lists below fix the order of the values in the matching add calls; change both
    // together.
    Table companies_{"GN_EMPRE", {"COD_EMPR", "NOM_EMPR", "NIT_EMPR", "BMP_REPO"}};
    Table garments_{"BI_PREND", {"COD_EMPR", "COD_PREN", "NOM_PREN", "MAT_PREN"}};
    Table sizes_{"BI_PRTAL", {"COD_EMPR", "COD_PREN", "COD_TALL", "DES_TALL"}};
    Table applicants_{"RL_EMPLE", {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL"}};
    Table assignments_{"RL_EMTAL",
                       {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "COD_EMPL", "COD_PREN",
                        "COD_TALL", "CAS_CONT"}};
    Table employees_{"BI_EMPLE",
                     {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "CAR_EMPL", "SAL_EMPL",
                      "FEC_INGR", "TEL_EMPL", "EMA_EMPL"}};
    Table contracts_{"NM_CONTR",
                     {"COD_EMPR", "NUM_CONT", "COD_EMPL", "TIP_CONT", "FEC_INIC", "FEC_FINA"}};
    Table programs_{"GN_PROGR", {"NOM_PROG", "PAT_PROG", "DES_PROG", "TAB_PROG"}};
};

// Keeps the preconditions of the generator: at least one company, because applicants are dealt out
// modulo that number, and no more assignments than distinct garments allow.
void checkSize(const DemoSize& size) {
    const auto garmentCount = qint64(catalog::garments().size());
    if (size.companies < 1 || size.companies > 32767)
        throw std::invalid_argument("El número de empresas debe estar entre 1 y 32767.");
    if (size.applicants < 0 || size.assignments < 0)
        throw std::invalid_argument("El número de postulantes y de tallas no puede ser negativo.");
    // The product is computed in 64 bits so that it cannot overflow. With no applicants it is 0,
    // so any assignment is refused.
    if (size.assignments > qint64(size.applicants) * garmentCount)
        throw std::invalid_argument(QStringLiteral("No caben %1 tallas: cada postulante puede "
                                                   "tener a lo sumo %2 prendas.")
                                        .arg(size.assignments)
                                        .arg(garmentCount)
                                        .toStdString());
}

} // namespace

DemoTables generateDemoTables(const DemoSize& size) {
    checkSize(size);
    return DemoGenerator(size).run();
}

} // namespace db
