#pragma once
// The fault tests' view of the program: the devserver on a data directory,
// driven through its control API and service calls, and its database read
// directly once it has ended.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "support/devserver_process.h"

namespace kv::faults {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::DevserverProcess;
using testsupport::kDevserverHangGuard;

// A running devserver and a client holding its token.
class Program {
 public:
  explicit Program(const fs::path& dataDir) : process_(KELVARINE_DEVSERVER, dataDir) {
    const auto address = kv::testsupport::ParseDevserverAddress(process_.FirstLine());
    port_ = address.port;
    token_ = address.token;
  }

  bool Started() const { return port_ > 0; }
  DevserverProcess& Process() { return process_; }

  // The "result" of a control action or service call; an error text as a string
  // under "error"; null when the program did not answer.
  json Post(const std::string& path, const json& body) {
    httplib::Client client("127.0.0.1", port_);
    client.set_bearer_token_auth(token_.c_str());
    client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(kDevserverHangGuard).count(), 0);
    auto res = client.Post(path, body.dump(), "application/json");
    if (!res || res->status != 200) return nullptr;
    return json::parse(res->body, nullptr, false);
  }
  json Control(const std::string& action, const json& args) { return Post("/control/" + action, args); }
  json Call(const std::string& service, const std::string& method, const json& args) {
    return Post("/api/call", {{"service", service}, {"method", method}, {"args", args}});
  }

  // Quits through the tray and waits for the exit status.
  int Quit() {
    Control("quit", {{"via", "tray"}});
    return process_.WaitForExit();
  }

 private:
  DevserverProcess process_;
  int port_ = 0;
  std::string token_;
};

// The database file read directly, after the program has ended.
class Database {
 public:
  static constexpr int kRead = SQLITE_OPEN_READONLY;
  static constexpr int kWrite = SQLITE_OPEN_READWRITE;
  explicit Database(const fs::path& file, int mode = kRead) { sqlite3_open_v2(file.c_str(), &db_, mode, nullptr); }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Run(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

  // The first column of every row, as text.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      return {"error: " + std::string(sqlite3_errmsg(db_))};
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    return values;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kv::faults
