/*
 * Sets up the report with its data and offers the queries the tests read it through. The
 * constructor moves the home folder into a temporary directory, takes over the dialogs, creates
 * both data sets and joins them to the loaded layout; a test then adds rows, calls prepare() and
 * reads the pages through itemsOf(), on which textsOf() and framesOf() are built. Rows added after
 * prepare() do not show until it runs again. The free functions turn a layout into comparable text
 * and read plain facts out of exported files.
 */
#include "ReportFixture.h"

#include "host/core/FormatSettings.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

namespace {

// A size of 0 leaves the field's own default. A field is named and sized before it joins the data
// set, and the constructor adds the fields of a data set before its CreateDataSet().
template <class F> F* field(host::TDataSet& dataSet, const char* name, int size = 0) {
    auto* created = new F(&dataSet);
    created->SetFieldName(QString::fromLatin1(name));
    if (size > 0)
        created->SetSize(size);
    created->SetDataSet(&dataSet);
    return created;
}

} // namespace

// The old values are read in the initializer list, before the body overwrites them; the destructor
// puts them back.
ReportFixture::ReportFixture() : home_(qgetenv("HOME")), configHome_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(".config")));
    host::setDialogSink(&sink);
    // Blank, as before the lookup dialog first sets it: dates print as "dd/MM/yyyy".
    host::SetShortDateFormat(QString());
    field<host::TStringField>(empresas, "NOM_EMPR", 200);
    field<host::TStringField>(empresas, "NIT_EMPR", 20);
    field<host::TBlobField>(empresas, "BMP_REPO");
    empresas.CreateDataSet();
    field<host::TFloatField>(tallas, "COD_EMPL");
    field<host::TStringField>(tallas, "DtfNomEmpleado", 300);
    field<host::TStringField>(tallas, "DtfNomPrenda", 60);
    field<host::TStringField>(tallas, "COD_TALL", 3);
    tallas.CreateDataSet();

    // The layout refers to its data by these user names, so they must match the ones in the loaded
    // file.
    gnEmpre.SetUserName(QStringLiteral("QryGnEmpre"));
    gnEmpre.SetDataSet(&empresas);
    rlEmtal.SetUserName(QStringLiteral("QryRlEmtal"));
    rlEmtal.SetDataSet(&tallas);
    report.LoadFromFile(QStringLiteral(RLEMTAL_REPORT));
    report.AddDataSet(&gnEmpre);
    report.AddDataSet(&rlEmtal);
    // A request is noted first, answered or not, so askedVariables also shows order and repeats.
    // Other names leave value as it came.
    report.OnGetValue = [this](const QString& name, QVariant& value) {
        askedVariables << name;
        if (name == QLatin1String("gStCodUsua"))
            value = QStringLiteral("ana");
        if (name == QLatin1String("gStNomProg"))
            value = QStringLiteral("QRlEmtal");
    };
    setCompany(QStringLiteral("CONFECCIONES DEL VALLE"), QStringLiteral("900123456-7"),
               makeLogo(64, 32));
}

ReportFixture::~ReportFixture() {
    // The sink is a member and dies right after this body, so the global pointer to it must go
    // first.
    host::setDialogSink(nullptr);
    qputenv("HOME", home_);
    qputenv("XDG_CONFIG_HOME", configHome_);
}

// The data set keeps a single row: the first call appends it, later ones edit it, so a test can
// change the company and prepare again. Without a logo, bytes stays empty and the picture field is
// set to null.
void ReportFixture::setCompany(const QString& name, const QString& nit, const QImage& logo) {
    QByteArray bytes;
    if (!logo.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "BMP");
    }
    empresas.IsEmpty() ? empresas.Append() : empresas.Edit();
    empresas.FieldByName(QStringLiteral("NOM_EMPR"))->SetAsString(name);
    empresas.FieldByName(QStringLiteral("NIT_EMPR"))->SetAsString(nit);
    empresas.FieldByName(QStringLiteral("BMP_REPO"))
        ->SetAsVariant(bytes.isEmpty() ? QVariant() : QVariant(bytes));
    empresas.Post();
}

void ReportFixture::addApplicants(const QList<Applicant>& applicants) {
    for (const Applicant& applicant : applicants) {
        tallas.Append();
        tallas.FieldByName(QStringLiteral("COD_EMPL"))->SetAsFloat(applicant.code);
        tallas.FieldByName(QStringLiteral("DtfNomEmpleado"))->SetAsString(applicant.name);
        tallas.FieldByName(QStringLiteral("DtfNomPrenda"))->SetAsString(applicant.garment);
        tallas.FieldByName(QStringLiteral("COD_TALL"))->SetAsString(applicant.size);
        tallas.Post();
    }
}

// The values are short enough for one line, so the rows keep their plain height and the page
// breaks can be worked out from count.
void ReportFixture::addNumberedApplicants(int count) {
    QList<Applicant> applicants;
    for (int i = 1; i <= count; ++i)
        applicants.append({1000.0 + i, QStringLiteral("Postulante %1").arg(i),
                           QStringLiteral("CAMISA"), QStringLiteral("M")});
    addApplicants(applicants);
}

const host::TfrxPreparedReport& ReportFixture::prepare() {
    report.PrepareReport();
    return report.PreparedPages();
}

// page counts from 0 and must exist. The pointers lead into the report's own pages, so they are
// not to be kept across another prepare().
QList<const host::TfrxDisplayItem*> ReportFixture::itemsOf(int page, const QString& object) const {
    QList<const host::TfrxDisplayItem*> result;
    for (const host::TfrxDisplayItem& item : report.PreparedPages().pages.at(page).items)
        if (item.object == object)
            result.append(&item);
    return result;
}

QStringList ReportFixture::textsOf(int page, const QString& object) const {
    QStringList result;
    for (const host::TfrxDisplayItem* item : itemsOf(page, object))
        if (item->text())
            result.append(item->text()->text);
    return result;
}

QList<QRect> ReportFixture::framesOf(int page, const QString& object) const {
    QList<QRect> result;
    for (const host::TfrxDisplayItem* item : itemsOf(page, object))
        if (std::holds_alternative<host::TfrxFrameItem>(item->content))
            result.append(item->rect);
    return result;
}

QStringList signature(const host::TfrxPreparedReport& prepared, bool withClock) {
    QStringList result;
    for (const host::TfrxPreparedPage& page : prepared.pages) {
        result << "page " + page.outline;
        for (const host::TfrxDisplayItem& item : page.items) {
            // The clock is left out by default so that layouts made a second apart still compare
            // equal.
            if (!withClock && (item.object == "SysMemo2" || item.object == "SysMemo3"))
                continue;
            QString line = QStringLiteral("%1/%2 %3,%4 %5x%6 #%7")
                               .arg(item.band, item.object)
                               .arg(item.rect.x())
                               .arg(item.rect.y())
                               .arg(item.rect.width())
                               .arg(item.rect.height())
                               .arg(item.content.index());
            if (const host::TfrxTextItem* text = item.text()) {
                // The arg() that takes several strings fills its places in one pass, so a %1
                // inside the report's own text is left alone. For the same reason the placed text
                // comes last in the chain below.
                line += QStringLiteral(" %1 %2 %3 %4")
                            .arg(text->text, text->font.family, QString::number(text->font.size),
                                 text->color.name());
                for (const host::TfrxPlacedLine& placed : text->lines)
                    line += QStringLiteral(" [%1,%2 %3]")
                                .arg(placed.baseline.x())
                                .arg(placed.baseline.y())
                                .arg(placed.text);
            }
            if (const auto* frame = std::get_if<host::TfrxFrameItem>(&item.content))
                line += QStringLiteral(" %1%2%3%4 %5")
                            .arg(frame->frame.left)
                            .arg(frame->frame.top)
                            .arg(frame->frame.right)
                            .arg(frame->frame.bottom)
                            .arg(frame->frame.width);
            if (const auto* fill = std::get_if<host::TfrxFillItem>(&item.content))
                line += u' ' + fill->color.name();
            if (const host::TfrxPictureItem* picture = item.picture())
                line += QStringLiteral(" %1x%2 in %3,%4")
                            .arg(picture->image.width())
                            .arg(picture->image.height())
                            .arg(picture->target.x())
                            .arg(picture->target.y());
            result << line;
        }
    }
    return result;
}

QImage makeLogo(int width, int height) {
    QImage logo(width, height, QImage::Format_RGB32);
    logo.fill(QColor(0, 82, 155));
    return logo;
}

QByteArray contentsOf(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int pdfPageCount(const QByteArray& pdf) {
    // [^s] keeps out /Type /Pages, the node of the page tree, which would add to the count.
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page[^s])"));
    int count = 0;
    for (auto matches = page.globalMatch(QString::fromLatin1(pdf)); matches.hasNext();
         matches.next())
        ++count;
    return count;
}

// Takes the first box that starts at 0 0: /MediaBox [0 0 612 792] gives 612 by 792. Without a
// match the result is an invalid size, -1 by -1.
QSizeF pdfPageSize(const QByteArray& pdf) {
    static const QRegularExpression box(
        QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"));
    const auto match = box.match(QString::fromLatin1(pdf));
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble())
                            : QSizeF();
}
