// The deterministic generator of demo data: companies, garments and sizes, applicants with their
// assignments, employees with contracts, and programs.
#pragma once

#include "DemoTables.h"

#include "db/DemoData.h"

namespace db {

// The same size (seed included) always gives the same rows. Throws std::invalid_argument for a
// size that cannot be generated.
DemoTables generateDemoTables(const DemoSize& size);

} // namespace db
