// When the grid shows the moves of its dataset's cursor: at once, or once for a burst of moves.
#pragma once

#include <QObject>

#include <functional>

namespace host {

// The first few moves after events last ran are shown at once, so that a key, a click or a
// command shows its result before anything else looks; further moves before events run again
// (code walking the records) are shown once, when the event loop runs or the user's next input
// arrives. A walk of a million records thus repaints the rows concerned once.
class GridMoves final : public QObject {
public:
    GridMoves(QObject* parent, std::function<void()> show);
    ~GridMoves() override;

    // The cursor moved.
    void moved();
    // Shows a move still waiting, if any.
    void flush();
    // Everything was shown afresh: a move still waiting needs nothing more.
    void forget() { pending_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endBurstLater();

    std::function<void()> show_;
    bool pending_ = false;
    int movesInBurst_ = 0;
    bool endPosted_ = false;
};

} // namespace host
