// The report components of the size-assignment data module.
#pragma once

class TDtmRlEmtal;

// Creates the module's report, its two report datasets, the three exports and the printer
// set-up dialog, owned by the module, from the layout in the RlEmtal.report.json resource. The
// company dataset is bound once the window exists (frxDBGnEmpre->SetDataSet).
void CrearReporte(TDtmRlEmtal& modulo);
