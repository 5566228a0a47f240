// The wait cursor, shown while report work that the user waits for runs.
#pragma once

namespace host {

class TfrxWaitCursor {
public:
    TfrxWaitCursor();
    ~TfrxWaitCursor();
    TfrxWaitCursor(const TfrxWaitCursor&) = delete;
    TfrxWaitCursor& operator=(const TfrxWaitCursor&) = delete;
};

} // namespace host
