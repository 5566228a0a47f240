#include "MultiRowInsert.h"

#include "RequestLimits.h"

namespace appserver {
namespace {

// "V0", "V1", ...: a name for each value a statement may have, made once for every statement.
const QString& valueName(qsizetype index) {
    static const QStringList names = [] {
        QStringList made;
        made.reserve(limits::maxPlaceholders);
        for (qsizetype i = 0; i < limits::maxPlaceholders; ++i)
            made << QLatin1Char('V') + QString::number(i);
        return made;
    }();
    return names.at(index);
}

} // namespace

MultiRowInsert::MultiRowInsert(QString table, QStringList columns, Params shared)
    : table_(std::move(table)), columns_(std::move(columns)), shared_(std::move(shared)) {
    for (const QString& column : std::as_const(columns_)) {
        const auto it = std::find_if(shared_.cbegin(), shared_.cend(),
                                     [&column](const Param& p) { return p.name == column; });
        sharedAt_ << (it == shared_.cend() ? -1 : it - shared_.cbegin());
        perRow_ += it == shared_.cend() ? 1 : 0;
    }
}

// The values in the order their placeholders first appear in the text, each shared one where
// the first row uses it, so that the engine binds each where it stands.
void MultiRowInsert::addValue(QVariant value) {
    if (values_.isEmpty())
        while (sharedAt_.value(values_.size(), -1) >= 0)
            values_.append(shared_.at(sharedAt_.at(values_.size())));
    values_.append({valueName(given_++), std::move(value)});
    if (values_.size() < columns_.size())
        while (sharedAt_.value(values_.size(), -1) >= 0)
            values_.append(shared_.at(sharedAt_.at(values_.size())));
}

bool MultiRowInsert::full() const {
    return (rows() + 1) * columns_.size() > limits::maxPlaceholders;
}

const QString& MultiRowInsert::text() {
    const qsizetype count = rows();
    if (count == textRows_)
        return text_;
    QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                       .arg(table_, columns_.join(QStringLiteral(", ")));
    qsizetype next = 0;
    for (qsizetype row = 0; row < count; ++row) {
        text += row == 0 ? QStringLiteral("(") : QStringLiteral(", (");
        for (qsizetype c = 0; c < columns_.size(); ++c) {
            if (c > 0)
                text += QStringLiteral(", ");
            text += QLatin1Char(':');
            text += sharedAt_.at(c) < 0 ? valueName(next++) : shared_.at(sharedAt_.at(c)).name;
        }
        text += QLatin1Char(')');
    }
    text_ = std::move(text);
    textRows_ = count;
    return text_;
}

MultiRowInsert::Statement MultiRowInsert::take() {
    if (rows() == 0)
        return {};
    const QString& sql = text();
    given_ = 0;
    Statement statement{sql, values_};
    values_.clear(); // keeps its room for the next rows
    return statement;
}

qint64 MultiRowInsert::execute(Backend& backend) {
    const Statement statement = take();
    return statement.sql.isEmpty() ? 0 : backend.execute(statement.sql, statement.params);
}

} // namespace appserver
