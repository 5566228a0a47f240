/*
 * Picks the parameters that name key columns, in upper or lower case, and passes them in stored
 * form to the history reader, which refuses an incomplete key.
 */
#include "HistoryProvider.h"

#include "ChangeHistory.h"
#include "ColumnTypes.h"

namespace appserver {

ResultSet HistoryProvider::open(const Context& context, const QString&, const Params& params) {
    QVariantMap key;
    for (const Param& param : params) {
        const QString name = param.name.toUpper();
        if (!table_.key.contains(name))
            continue;
        const auto column = std::find_if(table_.columns.begin(), table_.columns.end(),
                                         [&name](const Column& c) { return c.name == name; });
        // Conversion gives the key the text it was recorded under, without trailing blanks for
        // fixed text. Each key name must also be among the table's columns, as the iterator is
        // used directly.
        key.insert(name, columns::toStored(param.value, *column));
    }
    return history::read(context.backend, table_, context.who, key);
}

} // namespace appserver
