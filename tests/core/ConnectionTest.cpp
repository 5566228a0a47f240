/*
 * Checks the ways in which opening fails. The global gStProtocolo selects a registered factory by
 * name; an unknown name, a factory that throws and one that returns no server must each end in an
 * EDatabaseError with the connection closed. The last test does the same for a dataset without a
 * provider.
 */
#include "host/core/data/Connection.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

class Protocol : public ::testing::Test {
protected:
    // The protocol is global, so a name left behind would misdirect connections opened by later
    // tests.
    void TearDown() override { gStProtocolo.clear(); }
};

TEST_F(Protocol, UnknownProtocolIsRefusedByName) {
    gStProtocolo = "carrier-pigeon";
    SDCOMConnection connection;
    try {
        connection.Open();
        ADD_FAILURE();
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(),
                  "No hay servidor de aplicaciones para el protocolo 'carrier-pigeon'");
    }
    EXPECT_FALSE(connection.Connected());
}

TEST_F(Protocol, FactoryErrorsBecomeDatabaseErrors) {
    registerServerFactory("Refusing", []() -> std::shared_ptr<appserver::AppServer> {
        throw appserver::Error(appserver::Error::Kind::Auth, "Usuario o clave no válidos");
    });
    registerServerFactory("empty", [] { return std::shared_ptr<appserver::AppServer>(); });
    SDCOMConnection connection;
    // Names are matched without regard to case or outer blanks: " refusing " finds "Refusing", and
    // "EMPTY" further down finds "empty".
    gStProtocolo = " refusing ";
    try {
        connection.Open();
        ADD_FAILURE();
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), "Usuario o clave no válidos");
    }
    gStProtocolo = "EMPTY";
    EXPECT_THROW(connection.Open(), EDatabaseError);
    EXPECT_FALSE(connection.Connected());
}

TEST(ClientDataSetWithoutProvider, OpenRaisesAndStaysClosed) {
    SClientDataSet query;
    SDCOMConnection connection;
    query.SetCommandText("SELECT 1");
    // Fails first with no connection set, then again with one, since the provider's name is still
    // missing.
    EXPECT_THROW(query.Open(), EDatabaseError);
    query.SetRemoteServer(&connection);
    try {
        query.Open();
        ADD_FAILURE();
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), "Falta el proveedor de datos o el paquete de datos");
    }
    EXPECT_FALSE(query.Active());
}

} // namespace
