// The engines a suite parameterised over the engine runs on.
#pragma once

#include <gtest/gtest.h>

#include <string>

enum class Engine { Sqlite, Postgres };

// "sqlite" or "postgres", for the names of the tests.
inline std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "sqlite" : "postgres";
}
