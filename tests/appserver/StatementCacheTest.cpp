// The prepared-statement cache keeps within a number of statements and of bytes, dropping the
// least recently used first.
#include "StatementCache.h"

#include <gtest/gtest.h>

namespace {

TEST(StatementCacheTest, DropsTheLeastRecentlyUsedByCountAndByBytes) {
    QStringList released;
    appserver::StatementCache<QString> cache(3, 1000, [&](QString& s) { released << s; });
    for (const char* key : {"a", "b", "c"})
        cache.insert(QString::fromLatin1(key), QString::fromLatin1(key).toUpper());
    ASSERT_NE(cache.find(QStringLiteral("a")), nullptr); // now the most recent
    cache.insert(QStringLiteral("d"), QStringLiteral("D"));
    EXPECT_EQ(released, QStringList{QStringLiteral("B")});

    // Two bytes a key character: 6 bytes held, 997 more pass the 1,000.
    cache.insert(QStringLiteral("e"), QStringLiteral("E"), 995);
    EXPECT_EQ(released, (QStringList{"B", "C", "A"}));
    EXPECT_EQ(cache.bytes(), 999);

    // One statement larger than the bound stays, alone.
    cache.insert(QStringLiteral("f"), QStringLiteral("F"), 5000);
    EXPECT_EQ(released, (QStringList{"B", "C", "A", "D", "E"}));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_NE(cache.find(QStringLiteral("f")), nullptr);
    EXPECT_EQ(cache.find(QStringLiteral("a")), nullptr);
}

} // namespace
