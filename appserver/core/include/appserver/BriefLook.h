// A thread that expects an answer within microseconds may look for it for a moment before it
// sleeps on it: being woken costs more than the look. A look holds a processor, though, and with
// many requests under way every processor is wanted for them (the database server's and the
// clients' included, when they share the machine). So only a few threads of the process look at
// once; the others sleep at once.
#pragma once

namespace appserver {

class BriefLook {
public:
    // Takes one of the process's turns to look, when one is free.
    BriefLook();
    ~BriefLook();
    BriefLook(const BriefLook&) = delete;
    BriefLook& operator=(const BriefLook&) = delete;

    // Whether this thread may look now.
    explicit operator bool() const { return taken_; }

private:
    bool taken_;
};

} // namespace appserver
