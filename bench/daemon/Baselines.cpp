/*
 * Provides two reference measurements: a prepared SELECT run straight on libpq, and fixed-size
 * messages echoed over a loopback TCP connection. PreparedSelect connects as the reader, has
 * showCompany register its backend pid through the writer's account, and prepares the statement
 * that run() repeats. PingPong opens both socket ends in its constructor and leaves one to an echo
 * thread, which works until the destructor shuts the connection. Setup failures throw, while both
 * run() methods report theirs by returning false.
 */
#include "Baselines.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

// Lets the reader's connection `pid` see the rows of `company`, as the server does for a session
// through the writer's entry for that connection.
void showCompany(const appserver::PostgresConfig& config, int pid, const QByteArray& company) {
    const pq::Connection writer = pq::connect(config.host, config.port, config.database,
                                              config.writer, config.writerPassword);
    const QByteArray pidText = QByteArray::number(pid);
    const QByteArray companies = '{' + company + '}';
    const char* values[] = {pidText.constData(), companies.constData()};
    // Company 1 goes as the array text "{1}". The entry is keyed by server start and pid, and
    // since a pid can return during one server run, a conflict replaces the companies. No
    // transaction is open, so the row is committed when the call returns.
    PGresult* shown = PQexecParams(
        writer.get(),
        "INSERT INTO gn_lecto (inicio, pid, cod_usua, tod_visi, empresas) VALUES "
        "(pg_catalog.pg_postmaster_start_time(), $1, 'BENCH', false, CAST($2 AS smallint[])) "
        "ON CONFLICT (inicio, pid) DO UPDATE SET empresas = excluded.empresas",
        2, nullptr, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(shown) == PGRES_COMMAND_OK;
    PQclear(shown);
    if (!ok)
        throw std::runtime_error(PQerrorMessage(writer.get()));
}

PreparedSelect::PreparedSelect(const appserver::PostgresConfig& config, int company)
    : connection_(pq::connect(config.host, config.port, config.database, config.reader,
                              config.readerPassword)),
      company_(QByteArray::number(company)) {
    if (PQstatus(connection_.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(connection_.get()));
    // Needs the pid of a live connection, hence the status check above.
    showCompany(config, PQbackendPID(connection_.get()), company_);
    PGresult* prepared = PQprepare(
        connection_.get(), "one",
        "SELECT COD_EMPR, NOM_EMPR, NIT_EMPR FROM GN_EMPRE WHERE COD_EMPR = $1", 0, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    if (!ok)
        throw std::runtime_error(PQerrorMessage(connection_.get()));
}

bool PreparedSelect::run(int times) {
    bool right = true;
    const char* values[] = {company_.constData()};
    for (int i = 0; i < times; ++i) {
        PGresult* result = PQexecPrepared(connection_.get(), "one", 1, values, nullptr, nullptr, 0);
        // The row count is tested before the value is fetched, so an empty or failed result gives
        // false. The loop still runs all its times after a mismatch.
        right = right && PQntuples(result) == 1 && company_ == PQgetvalue(result, 0, 0);
        PQclear(result);
    }
    return right;
}

namespace {

// Turns off Nagle's algorithm, which could hold back small messages and distort the round-trip
// time.
void noDelay(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Reads or writes all of `size` bytes; false when the connection ended first.
template <typename Transfer> bool whole(Transfer transfer, int socket, char* data, int size) {
    // One call may move only part of the data: of 100 bytes, 60 may come first and 40 on the next
    // turn.
    for (int done = 0; done < size;) {
        const ssize_t moved = transfer(socket, data + done, std::size_t(size - done));
        if (moved <= 0)
            return false;
        done += int(moved);
    }
    return true;
}

bool receiveAll(int socket, char* data, int size) {
    return whole([](int s, char* d, std::size_t n) { return ::recv(s, d, n, 0); }, socket, data,
                 size);
}

bool sendAll(int socket, char* data, int size) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of SIGPIPE.
    return whole([](int s, char* d, std::size_t n) { return ::send(s, d, n, MSG_NOSIGNAL); },
                 socket, data, size);
}

} // namespace

PingPong::PingPong(int messageSize) : size_(messageSize) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one; getsockname then puts it into `address`
    // for connect.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback socket for the ping-pong");
    client_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client_, reinterpret_cast<sockaddr*>(&address), length) != 0)
        throw std::runtime_error("the ping-pong cannot connect");
    // connect can finish before accept is called because the listener queues the connection, so
    // one thread can set up both ends.
    const int server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    noDelay(client_);
    noDelay(server);
    // The thread owns `server` and closes it. It takes a whole message before answering, so the
    // two ends do not block each other by sending at once.
    echo_ = std::thread([server, size = size_] {
        std::vector<char> message(std::size_t(size), 0);
        while (receiveAll(server, message.data(), size) && sendAll(server, message.data(), size)) {
        }
        ::close(server);
    });
}

PingPong::~PingPong() {
    ::shutdown(client_, SHUT_RDWR);
    ::close(client_);
    // The shutdown above ends the thread's receive and with it the loop. Joining is required, as
    // destroying a joinable std::thread terminates the program.
    echo_.join();
}

bool PingPong::run(int times) {
    std::vector<char> message(std::size_t(size_), 'x');
    for (int i = 0; i < times; ++i)
        if (!sendAll(client_, message.data(), size_) || !receiveAll(client_, message.data(), size_))
            return false;
    return true;
}
