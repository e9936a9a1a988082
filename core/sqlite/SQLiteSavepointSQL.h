// The statements that both savepoint guards run. Names were checked by the caller.
#pragma once

#include <string>

struct sqlite3;

namespace DraveneCommon::SavepointSQL {

int Open(sqlite3* db, const std::string& name);
int RollbackTo(sqlite3* db, const std::string& name);
int Release(sqlite3* db, const std::string& name);
// After a commit failed: rolls the work back and closes the savepoint, so that later statements
// of the connection do not run inside a transaction nobody ends. When the savepoint began the
// transaction (outermost) and it still cannot be closed, the whole transaction is rolled back.
// Failures are logged.
void Abandon(sqlite3* db, const std::string& name, bool outermost);

}  // namespace DraveneCommon::SavepointSQL
