// The store database as every command body sees it: the file, the data
// folder and the one connection of the process behind one mutex. A body takes
// the lock at its start and holds it for all its reads and writes, so no two
// bodies of one process run at once.
#pragma once

#include <filesystem>
#include <mutex>

#include "db/sqlite.h"

namespace carbunex {

inline constexpr const char* kDbBusyText = "BD ocupada";

class DbState {
 public:
  DbState(std::filesystem::path db_path, std::filesystem::path data_dir, Connection conn)
      : db_path_(std::move(db_path)), data_dir_(std::move(data_dir)), conn_(std::move(conn)) {}
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  // Exclusive use of the connection for as long as the lock lives. The lock
  // is released by RAII on every path, so a failing body never leaves it
  // unusable; "BD ocupada" is reserved for a connection that is not there.
  class Lock {
   public:
    const Connection& conn() const { return *conn_; }
    Connection& mutable_conn() { return *conn_; }
   private:
    friend class DbState;
    Lock(std::unique_lock<std::mutex> g, Connection* c) : guard_(std::move(g)), conn_(c) {}
    std::unique_lock<std::mutex> guard_;
    Connection* conn_;
  };

  Outcome<Lock> lock() {
    std::unique_lock<std::mutex> g(mutex_);
    if (!conn_.is_open()) return fail(kDbBusyText);
    return Lock(std::move(g), &conn_);
  }

  const std::filesystem::path& db_path() const { return db_path_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

 private:
  std::filesystem::path db_path_;
  std::filesystem::path data_dir_;
  std::mutex mutex_;
  Connection conn_;
};

}  // namespace carbunex
