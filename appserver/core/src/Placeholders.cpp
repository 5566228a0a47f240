/*
 * Rewrites :NAME placeholders as numbered parameters and later finds the value for each number.
 * The scan goes through the text with one position, copying quoted texts and comments whole so
 * that a colon inside them is never taken for a placeholder, and notes the upper-cased name of
 * each use in order. That list of names is what the value matching takes, together with the
 * caller's values. Matching by position and searching in place are shortcuts for the same rule
 * that the hash tables apply to larger lists. The pointers returned lead into the caller's Params,
 * which must stay alive and unchanged while they are used.
 */
#include "Placeholders.h"

#include <appserver/Names.h>

#include <QHash>

#include <algorithm>

namespace appserver {
namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The semicolon counts as blank so that trailing ones, as in "SELECT 1;;", don't pass for a second
// statement.
bool isBlank(QChar c) {
    return c.isSpace() || c == u';';
}

// Walks the text once, copying it with the placeholders replaced.
class Rewriter {
public:
    Rewriter(const QString& sql, Dialect dialect) : sql_(sql), dialect_(dialect) {}

    PositionalStatement run() {
        while (at_ < sql_.size()) {
            const QChar c = sql_.at(at_);
            // Tested before the character is consumed: in "SELECT 1; -- end" only blanks and a
            // comment follow the semicolon and the flag stays false, while in "SELECT 1; SELECT 2"
            // the second S sets it.
            if (afterSemicolon_ && !isBlank(c) && !startsComment())
                result_.severalStatements = true;
            if (!begun_ && !c.isSpace() && !startsComment()) {
                begun_ = true;
                result_.query = startsQuery();
            }
            // Each branch moves at_ past what it copied. dollarQuoted() moves it only when it
            // returns true, so a '$' that opens no text falls through to the last branch and is
            // copied as a plain character.
            if (c == u'\'')
                quoted(u'\'', escapesWithBackslash());
            else if (c == u'"')
                quoted(u'"', false);
            else if (sqlite() && c == u'`')
                quoted(u'`', false);
            else if (sqlite() && c == u'[')
                bracketed();
            else if (startsComment())
                comment();
            else if (!sqlite() && c == u'$' && dollarQuoted())
                continue;
            else if (c == u':')
                colon();
            else {
                afterSemicolon_ = afterSemicolon_ || c == u';';
                out_ += c;
                ++at_;
            }
        }
        result_.text = out_.toUtf8();
        return result_;
    }

private:
    bool sqlite() const { return dialect_ == Dialect::Sqlite; }
    QChar next(qsizetype offset = 1) const {
        // Past the end this gives a null character, which equals none of those looked for, so
        // callers need no bounds check of their own.
        return at_ + offset < sql_.size() ? sql_.at(at_ + offset) : QChar();
    }
    bool startsComment() const {
        const QChar c = sql_.at(at_);
        return (c == u'-' && next() == u'-') || (c == u'/' && next() == u'*');
    }
    bool startsQuery() const {
        if (sql_.at(at_) == u'(')
            return true;
        qsizetype end = at_;
        while (end < sql_.size() && isNameChar(sql_.at(end)))
            ++end;
        // The whole word is compared, so WITHOUT doesn't pass for WITH.
        const QStringView word = QStringView(sql_).mid(at_, end - at_);
        for (const QLatin1StringView query :
             {QLatin1StringView("SELECT"), QLatin1StringView("WITH"), QLatin1StringView("VALUES"),
              QLatin1StringView("TABLE")})
            if (word.compare(query, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // E'...' text takes backslash escapes; the E must stand alone, not end a longer name.
    bool escapesWithBackslash() const {
        if (sqlite() || at_ == 0 || sql_.at(at_ - 1).toUpper() != u'E')
            return false;
        return at_ == 1 || !isNameChar(sql_.at(at_ - 2));
    }

    void copy(qsizetype count) {
        out_ += QStringView(sql_).mid(at_, count);
        at_ += count;
    }

    // From an opening quote to its closing one; a doubled quote stands for one.
    void quoted(QChar quote, bool backslash) {
        qsizetype end = at_ + 1;
        while (end < sql_.size()) {
            const QChar c = sql_.at(end);
            // The escaped character is skipped along with its backslash, so \' doesn't close the
            // text. A backslash at the very end leaves `end` one past the size, which the qMin
            // below cuts back.
            if (backslash && c == u'\\') {
                end += 2;
                continue;
            }
            ++end;
            if (c == quote) {
                // In 'it''s' the second quote is followed by another, so both are skipped and the
                // text ends at the last one.
                if (end < sql_.size() && sql_.at(end) == quote) {
                    ++end;
                    continue;
                }
                break;
            }
        }
        copy(qMin(end, sql_.size()) - at_);
    }

    // SQLite's [name], which ends at the first "]".
    void bracketed() {
        const qsizetype close = sql_.indexOf(u']', at_ + 1);
        // Without a closing bracket the rest of the text is copied as it is.
        copy((close < 0 ? sql_.size() : close + 1) - at_);
    }

    void comment() { copy(commentEnd(sql_, at_, dialect_) - at_); }

    // $tag$ ... $tag$ (the tag may be empty); false when the '$' opens no such text.
    bool dollarQuoted() {
        if (at_ > 0 && isNameChar(sql_.at(at_ - 1)))
            return false; // part of a name such as A$B
        qsizetype end = at_ + 1;
        while (end < sql_.size() && isNameChar(sql_.at(end)))
            ++end;
        // A tag can't begin with a digit, so the $1 in "$1$" is not taken for one; next() is the
        // character just after the '$'.
        if (end >= sql_.size() || sql_.at(end) != u'$' || (end > at_ + 1 && next().isDigit()))
            return false;
        // The tag keeps both of its '$', so a text opened by $a$ runs past an inner $b$ or $$ up
        // to the next $a$. The search starts after the opening tag, which would otherwise match
        // itself.
        const QStringView tag = QStringView(sql_).mid(at_, end - at_ + 1);
        const qsizetype close = sql_.indexOf(tag, end + 1);
        copy((close < 0 ? sql_.size() : close + tag.size()) - at_);
        return true;
    }

    void colon() {
        // Both colons go in one step; taken singly, the second one in "x::text" would start a
        // placeholder named TEXT.
        if (next() == u':') { // a cast
            copy(2);
            return;
        }
        qsizetype end = at_ + 1;
        while (end < sql_.size() && isNameChar(sql_.at(end)))
            ++end;
        // No name follows, as in ":=", so the colon is ordinary text.
        if (end == at_ + 1) {
            copy(1);
            return;
        }
        // The name is appended first, so the size of the list is already this parameter's number.
        // On PostgreSQL "a = :x AND b = :X" becomes "a = $1 AND b = $2" with the names X, X.
        result_.parameters.append(sql_.mid(at_ + 1, end - at_ - 1).toUpper());
        out_ += QLatin1Char(sqlite() ? '?' : '$') + QString::number(result_.parameters.size());
        at_ = end;
    }

    // The caller's text, not a copy, so a Rewriter must not outlive it.
    const QString& sql_;
    Dialect dialect_;
    qsizetype at_ = 0;
    QString out_;
    bool afterSemicolon_ = false;
    bool begun_ = false; // the first word has been seen
    PositionalStatement result_;
};

} // namespace

qsizetype commentEnd(const QString& sql, qsizetype at, Dialect dialect) {
    qsizetype end = at + 2;
    if (sql.at(at) == u'-') {
        while (end < sql.size() && sql.at(end) != u'\n')
            ++end;
        return end;
    }
    int depth = 1;
    while (end < sql.size() && depth > 0) {
        if (dialect == Dialect::Postgres && sql.at(end) == u'/' && end + 1 < sql.size() &&
            sql.at(end + 1) == u'*') {
            ++depth;
            end += 2;
        } else if (sql.at(end) == u'*' && end + 1 < sql.size() && sql.at(end + 1) == u'/') {
            --depth;
            end += 2;
        } else {
            ++end;
        }
    }
    return end;
}

PositionalStatement positional(const QString& sql, Dialect dialect) {
    return Rewriter(sql, dialect).run();
}

namespace {

// The same as below for the few names and values nearly every statement has, compared where they
// lie instead of through tables of upper-cased copies built for every run.
std::vector<const QVariant*> matchedInPlace(const QStringList& names, const Params& params) {
    std::vector<const QVariant*> values;
    values.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        // The names are already upper-case, so an exact comparison counts the earlier uses.
        const auto earlierUses = std::count(names.begin(), names.begin() + i, name);
        const QVariant* value = nullptr;
        qsizetype found = 0;
        for (const Param& param : params) {
            if (!sameName(param.name, name))
                continue;
            // Kept even when a later one is wanted, so that the last value stays when there are
            // too few. With A=1 and A=2, the second use of A passes over 1 and stops at 2; with
            // A=1 alone it keeps 1.
            value = &param.value;
            if (found++ == earlierUses)
                break;
        }
        values.push_back(value);
    }
    return values;
}

// Values given in the order of the placeholders, one each, as the server's own statements of
// many values give them: each value binds where it stands.
bool givenInOrder(const QStringList& names, const Params& params) {
    if (names.size() != params.size())
        return false;
    // The exact comparison comes first because it settles the usual case cheaply. One name out of
    // place sends the whole list to the matching by name.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (const QString& name = params.at(i).name;
            name != names.at(i) && name.compare(names.at(i), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

std::vector<const QVariant*> placeholderValues(const QStringList& names, const Params& params) {
    if (givenInOrder(names, params)) {
        std::vector<const QVariant*> values;
        values.reserve(params.size());
        for (const Param& param : params)
            values.push_back(&param.value);
        return values;
    }
    // The product bounds the comparisons of the search in place: 10 names with 25 values make 250
    // and stay here, 20 with 20 make 400 and go to the tables.
    if (names.size() * params.size() <= 256)
        return matchedInPlace(names, params);
    QHash<QString, QList<const QVariant*>> given;
    given.reserve(params.size());
    for (const Param& param : params) // names mostly come upper-cased: shared, not copied
        given[param.name.isUpper() ? param.name : param.name.toUpper()].append(&param.value);
    QHash<QString, qsizetype> used;
    std::vector<const QVariant*> values;
    values.reserve(names.size());
    for (const QString& name : names) {
        const auto it = given.constFind(name);
        if (it == given.constEnd()) {
            values.push_back(nullptr);
            continue;
        }
        // A name's count starts at 0. With two values and three uses, the indexes taken are 0, 1
        // and 1.
        const qsizetype use = used[name]++;
        values.push_back(it->at(qMin(use, it->size() - 1)));
    }
    return values;
}

} // namespace appserver
