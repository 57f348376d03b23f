// Child process of the durability test: opens "sqlite:probe.db" in the folder given as its
// argument, then for every number read from standard input inserts it and prints "done <n>"
// once the facility has answered. The test kills it with SIGKILL right after an answer.
#include <cstdio>
#include <future>
#include <iostream>
#include <string>

#include "facilities/sql_engine.h"

using kelvora::Result;
using kelvora::Unit;
using kelvora::facilities::SqlEngine;
using kelvora::facilities::SqlExecuteResult;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SqlEngine engine(argv[1]);
  std::promise<bool> opened;
  engine.load("sqlite:probe.db", [&](Result<std::string> r) { opened.set_value(r.ok()); });
  if (!opened.get_future().get()) return 3;
  std::promise<bool> created;
  engine.execute("sqlite:probe.db", "CREATE TABLE IF NOT EXISTS t (v INTEGER NOT NULL)", {},
                 [&](Result<SqlExecuteResult> r) { created.set_value(r.ok()); });
  if (!created.get_future().get()) return 4;
  std::printf("ready\n");
  std::fflush(stdout);

  std::string line;
  while (std::getline(std::cin, line)) {
    const std::int64_t n = std::stoll(line);
    engine.execute("sqlite:probe.db", "INSERT INTO t (v) VALUES ($1)", {n}, [n](Result<SqlExecuteResult> r) {
      std::printf(r.ok() ? "done %lld\n" : "failed %lld\n", static_cast<long long>(n));
      std::fflush(stdout);
    });
  }
  return 0;
}
