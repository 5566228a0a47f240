// The data module's generic single-value lookups.
#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/SqlIdentifier.h"
#include "host/core/SysUtils.h"
#include "host/core/data/Currency.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// The company number is kept in the application's Tag. Being an integer, it can be joined to a
// statement without quotes.
QString empresaActual() {
    return QString::number(host::Application()->Tag);
}

// Binds a value to a parameter by its kind. Returns false for a value that cannot serve as a
// key (blank text or another kind), which the caller then binds as its own placeholder.
bool asignarValor(host::TParam& param, const QVariant& valor) {
    switch (valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
        param.SetAsInteger(valor.toInt());
        return true;
    case QMetaType::Float:
    case QMetaType::Double:
        param.SetAsFloat(valor.toDouble());
        return true;
    case QMetaType::QDateTime:
        param.SetAsDateTime(valor.toDateTime());
        return true;
    case QMetaType::QString:
        // The trimmed text is used only for the test; a text that is not blank is bound with its
        // spaces.
        if (host::Trim(valor.toString()).isEmpty())
            return false;
        param.SetAsString(valor.toString());
        return true;
    default:
        // Currency is a custom type whose id is assigned at run time, so it cannot be a case label
        // and is compared here. Kinds not handled, such as a 64-bit integer or a null value,
        // return false.
        if (valor.metaType() == QMetaType::fromType<host::Currency>()) {
            param.SetAsFloat(valor.value<host::Currency>().toDouble());
            return true;
        }
        return false;
    }
}

// Gives a null value for an empty result, so callers can tell "no row" without an exception.
QVariant primerValor(host::TDataSet* dataSet) {
    return dataSet->IsEmpty() ? QVariant() : dataSet->Fields().at(0)->AsVariant();
}

} // namespace

// Runs in the window's CdsGeneral, so FrmRlEmtal must exist, and whatever that dataset held before
// is closed. The result stays open after the return.
QVariant TDtmRlEmtal::Buscar(const QString& sentencia, const QVariantList& valores) {
    host::SClientDataSet* consulta = FrmRlEmtal->CdsGeneral;
    consulta->Close();
    consulta->SetCommandText(sentencia);
    host::TParams& params = consulta->Params();
    // Values are matched to parameters by position, so two parameters with one value are refused
    // before anything is bound.
    if (params.Count() != valores.size())
        throw host::Exception(
            QStringLiteral("El número de parametros es diferente al número de valores"));
    for (int i = 0; i < params.Count(); ++i) {
        // A blank or unsupported value becomes the number 0 and the query still runs, whereas
        // BuscarDato forces an empty result.
        if (!asignarValor(params.Items(i), valores.at(i)))
            params.Items(i).SetAsInteger(0);
    }
    consulta->Open();
    return primerValor(consulta);
}

// Builds the statement piece by piece in QryTemporal. For "nom_pren", "bi_prend", key COD_PREN and
// company 3 it reads SELECT NOM_PREN FROM BI_PREND WHERE COD_PREN = :COD_PREN AND COD_EMPR = 3 AND
// 1 = 1.
QVariant TDtmRlEmtal::BuscarDato(const QString& campos, const QString& tabla,
                                 const QStringList& llaves, const QVariantList& valores) {
    if (llaves.size() != valores.size())
        throw host::Exception(
            QStringLiteral("El número de campos es diferente al número de valores"));
    // Names cannot be bound as parameters and are joined to the text, so each one is checked
    // before the statement is built.
    host::CheckSqlName(campos, host::IsSqlSelectList(campos));
    host::CheckSqlName(tabla, host::IsSqlName(tabla));
    for (const QString& llave : llaves)
        host::CheckSqlName(llave, host::IsSqlName(llave));

    QryTemporal->SetSQL(
        {QStringLiteral("SELECT ") +
         host::UpperCase(campos + QStringLiteral(" FROM ") + tabla + QStringLiteral(" WHERE "))});
    QryTemporal->Close();
    bool sinFilas = false;
    for (int i = 0; i < llaves.size(); ++i) {
        QryTemporal->SQLAdd(host::UpperCase(llaves.at(i) + QStringLiteral(" = :") + llaves.at(i) +
                                            QStringLiteral(" AND ")));
        // The line just added brings in the parameter for this key, so position i belongs to
        // llaves[i].
        host::TParam& param = QryTemporal->Params().Items(i);
        if (!asignarValor(param, valores.at(i))) {
            // The placeholder only fills the parameter; sinFilas then ends the statement with 1 =
            // 0, so an unusable key finds no row and the result is null.
            param.SetAsString(QStringLiteral("0"));
            sinFilas = true;
        }
    }
    // The whole statement is examined, so COD_EMPR in the column list also keeps this condition
    // out.
    if (!host::UpperCase(QryTemporal->SQL().join(u'\n')).contains(QLatin1String("COD_EMPR")))
        QryTemporal->SQLAdd(QStringLiteral(" COD_EMPR = ") + empresaActual() +
                            QStringLiteral(" AND "));
    // Every condition before this ends in AND, so a closing term is needed even when all keys are
    // usable.
    QryTemporal->SQLAdd(sinFilas ? QStringLiteral(" 1 = 0 ") : QStringLiteral(" 1 = 1 "));
    QryTemporal->Open();
    return primerValor(QryTemporal);
}

QVariant TDtmRlEmtal::BiEmple(const QString& Codigo, const QString& sCampo) {
    // The code is joined to the statement as a bare number, so the entire text must be one: "123",
    // "-4" and "10.5" pass, while "", " 12" and "1e5" return null without a query.
    static const QRegularExpression numero(QStringLiteral("\\A-?[0-9]+(?:\\.[0-9]+)?\\z"));
    if (!numero.match(Codigo).hasMatch())
        return {};
    QryTemporal->Close();
    QryTemporal->SQLClear();
    // All columns of BI_EMPLE are selected because sCampo is picked from the row afterwards and
    // never becomes part of the statement.
    QryTemporal->SQLAdd(QStringLiteral("SELECT BD.* "));
    QryTemporal->SQLAdd(QStringLiteral("FROM NM_CONTR NC, BI_EMPLE BD "));
    QryTemporal->SQLAdd(QStringLiteral("WHERE BD.COD_EMPR = NC.COD_EMPR AND") + u'\t' +
                        QStringLiteral("BD.COD_EMPL = NC.COD_EMPL AND "));
    QryTemporal->SQLAdd(QStringLiteral("NC.COD_EMPR = ") + empresaActual() +
                        QStringLiteral(" AND "));
    QryTemporal->SQLAdd(QStringLiteral("NC.COD_EMPL = ") + Codigo);
    QryTemporal->Open();
    // An employee without a contract in the current company gives null; with several rows, the
    // first is read.
    if (QryTemporal->IsEmpty())
        return {};
    return QryTemporal->FieldByName(sCampo)->AsVariant();
}
