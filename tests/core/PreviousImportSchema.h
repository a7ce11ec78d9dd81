#pragma once

#include <SQLiteCpp/Database.h>

namespace purslet {

// Takes a store's imports back to how versions before 6 kept them: no import column on the
// expense and no id bounds on the import, but a table linking each imported expense to its import.
inline void restorePreviousImportSchema(SQLite::Database& database) {
    database.exec("ALTER TABLE expense DROP COLUMN import;"
                  "ALTER TABLE import DROP COLUMN firstExpense;"
                  "ALTER TABLE import DROP COLUMN lastExpense;"
                  "CREATE TABLE import_expense ("
                  "  expense INTEGER PRIMARY KEY REFERENCES expense(id) ON DELETE CASCADE,"
                  "  import INTEGER NOT NULL REFERENCES import(id) ON DELETE CASCADE);"
                  "CREATE INDEX import_expense_import ON import_expense(import);");
}

} // namespace purslet
