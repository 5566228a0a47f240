// The enumerations shared by datasets, fields, parameters and data sources.
#pragma once

#include <QFlags>

namespace host {

enum TFieldType {
    ftUnknown,
    ftString, // fixed-length single-byte text
    ftWideString,
    ftSmallint,
    ftInteger,
    ftFloat,
    ftCurrency,
    ftDateTime,
    ftBlob,
    ftGraphic,
};

enum TFieldKind { fkData, fkCalculated, fkLookup };

// What a failed post does once OnPostError has run: fail with the error, or end silently.
enum TDataAction { daFail, daAbort };

// dsCalcFields is the state a dataset is in while its OnCalcFields handler runs.
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum LocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

// What a dataset tells the data sources bound to it.
enum class TDataEvent {
    DataSetChanged,
    DataSetScrolled,
    RecordChanged,
    LayoutChanged,
    UpdateData,
    RecordsFetched, // further records of the opening arrived after the last ones held
};

} // namespace host
