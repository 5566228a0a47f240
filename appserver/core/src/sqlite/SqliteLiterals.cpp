#include "SqliteLiterals.h"

#include "Placeholders.h"

#include <array>
#include <limits>
#include <vector>

namespace appserver::sqlite {
namespace {

// Enough for any statement a window writes; a statement with more keeps the rest as written.
constexpr qsizetype maxLifted = 32;

// How SQLite's tokenizer takes a character: every one beyond ASCII is part of a name to it.
enum class Kind : quint8 { Other, Blank, Digit, Name, Operator, End };

constexpr std::array<Kind, 128> asciiKinds = [] {
    std::array<Kind, 128> kinds{};
    for (const char c : {' ', '\t', '\n', '\f', '\r'})
        kinds[size_t(c)] = Kind::Blank;
    for (char c = '0'; c <= '9'; ++c)
        kinds[size_t(c)] = Kind::Digit;
    for (char c = 'a'; c <= 'z'; ++c)
        kinds[size_t(c)] = kinds[size_t(c - 'a' + 'A')] = Kind::Name;
    kinds['_'] = kinds['$'] = Kind::Name;
    for (const char c : {'<', '>', '=', '!', '|', '&', '~', '+', '-', '*', '/', '%'})
        kinds[size_t(c)] = Kind::Operator;
    // The text the tokenizer ends at, and the statement's own parameter.
    kinds[0] = kinds['?'] = Kind::End;
    return kinds;
}();

Kind kindOf(QChar c) {
    return c.unicode() < 128 ? asciiKinds[c.unicode()] : Kind::Name;
}

bool isDigit(QChar c) {
    return kindOf(c) == Kind::Digit;
}

bool isNameChar(QChar c) {
    const Kind kind = kindOf(c);
    return kind == Kind::Name || kind == Kind::Digit;
}

bool isComparison(QStringView op) {
    if (op.size() == 1)
        return op[0] == u'=' || op[0] == u'<' || op[0] == u'>';
    if (op.size() != 2)
        return false;
    const QChar first = op[0];
    return (op[1] == u'=' && (first == u'=' || first == u'!' || first == u'<' || first == u'>')) ||
           (first == u'<' && op[1] == u'>');
}

// Reads the statement once, as SQLite's tokenizer splits it, noting the literals to lift; the
// text with them replaced is written only when there are some.
class Lifter {
public:
    explicit Lifter(const QString& sql) : sql_(sql), d_(sql.constData()), n_(sql.size()) {}

    LiftedLiterals run() {
        while (at_ < n_) {
            const QChar c = d_[at_];
            const Kind kind = kindOf(c);
            if (kind == Kind::End)
                return {};
            if (kind == Kind::Blank) {
                ++at_;
                continue;
            }
            const bool lifting =
                std::exchange(afterComparison_, false) && lifted_.size() < maxLifted;
            if (kind == Kind::Digit) {
                number(lifting);
            } else if (kind == Kind::Name) {
                while (at_ < n_ && isNameChar(d_[at_]))
                    ++at_;
            } else if (startsComment()) {
                at_ = commentEnd(sql_, at_, Dialect::Sqlite);
            } else if (kind == Kind::Operator) {
                const qsizetype start = at_;
                while (at_ < n_ && kindOf(d_[at_]) == Kind::Operator && !startsComment())
                    ++at_;
                afterComparison_ = isComparison(QStringView(sql_).mid(start, at_ - start));
            } else if (c == u'\'') {
                if (!text(lifting))
                    return {};
            } else if (c == u'"' || c == u'`') {
                const qsizetype end = closing(c);
                at_ = end < 0 ? n_ : end;
            } else if (c == u'[') {
                const qsizetype close = sql_.indexOf(u']', at_ + 1);
                at_ = close < 0 ? n_ : close + 1;
            } else {
                ++at_;
            }
        }
        if (lifted_.isEmpty())
            return {};
        return {liftedText(), std::move(lifted_)};
    }

private:
    struct Span {
        qsizetype start;
        qsizetype length;
    };

    void lift(qsizetype length, QVariant value) {
        spans_.push_back({at_, length});
        at_ += length;
        lifted_.append(std::move(value));
    }
    QString liftedText() const {
        QString text;
        text.reserve(n_);
        qsizetype from = 0;
        for (const Span& span : spans_) {
            text += QStringView(sql_).mid(from, span.start - from);
            text += u'?';
            from = span.start + span.length;
        }
        text += QStringView(sql_).mid(from);
        return text;
    }
    QChar next() const { return at_ + 1 < n_ ? d_[at_ + 1] : QChar(); }
    bool startsComment() const {
        const QChar c = d_[at_];
        return (c == u'-' && next() == u'-') || (c == u'/' && next() == u'*');
    }

    // Past the quote that closes the one at at_, a doubled quote standing for one.
    qsizetype closing(QChar quote) const {
        qsizetype end = at_ + 1;
        while (end < n_) {
            if (d_[end++] != quote)
                continue;
            if (end < n_ && d_[end] == quote)
                ++end;
            else
                return end;
        }
        return -1;
    }

    // False for a text without its closing quote, which the engine refuses as written.
    bool text(bool lifting) {
        const qsizetype end = closing(u'\'');
        if (end < 0)
            return false;
        if (lifting)
            lift(end - at_, sql_.mid(at_ + 1, end - at_ - 2)
                                .replace(QStringLiteral("''"), QStringLiteral("'")));
        else
            at_ = end;
        return true;
    }

    // Only digits make an integer: with a point, an exponent, a hexadecimal x, a separator or
    // letters after them it is another kind of number (or an error), which stays as written.
    void number(bool lifting) {
        qsizetype end = at_;
        qint64 value = 0;
        bool fits = true;
        for (; end < n_ && isDigit(d_[end]); ++end) {
            const int digit = d_[end].unicode() - u'0';
            fits = fits && value <= (std::numeric_limits<qint64>::max() - digit) / 10;
            value = value * 10 + digit;
        }
        const bool plain = end == n_ || (!isNameChar(d_[end]) && d_[end] != u'.');
        if (lifting && plain && fits)
            lift(end - at_, qlonglong(value));
        else
            at_ = end;
    }

    const QString& sql_;
    const QChar* const d_;
    const qsizetype n_;
    qsizetype at_ = 0;
    std::vector<Span> spans_;
    QVariantList lifted_;
    bool afterComparison_ = false;
};

} // namespace

LiftedLiterals liftLiterals(const QString& sql) {
    return Lifter(sql).run();
}

} // namespace appserver::sqlite
