// Local times converted without a look at the file system each time.
#pragma once

namespace appserver {

// Without TZ the C library looks at /etc/localtime again for every local time it converts;
// naming the file once makes reading dates from the database several times faster. Call it at
// start-up, before any thread runs; a TZ already set is kept.
void nameLocalTimeZone();

} // namespace appserver
