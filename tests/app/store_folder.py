"""A folder that stands for one user's home in the app tests: where the app keeps its store and
settings under it, and what a store file holds."""
import os
import sqlite3

# A copied store file gets a new identity at its next opening (its backups are its own): what
# the user keeps is every other table.
IDENTITY_TABLE = "storeIdentity"


def environment(folder):
    """The environment that makes the app keep its data and settings under the folder."""
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = os.path.join(folder, "data")
    env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    return env


def store_path(folder):
    return os.path.join(folder, "data", "purslet", "purslet.sqlite")


def contents(path):
    """The integrity check's answer and every user table's rows but the identity's, sorted, by
    table name."""
    database = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        integrity = database.execute("PRAGMA integrity_check").fetchone()[0]
        tables = [row[0] for row in database.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")]
        rows = {}
        for table in tables:
            if table != IDENTITY_TABLE:
                rows[table] = sorted(database.execute('SELECT * FROM "%s"' % table.replace('"', '""')).fetchall(),
                                     key=repr)
        return integrity, rows
    finally:
        database.close()
