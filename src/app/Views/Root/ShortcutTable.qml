import QtQuick
import Purslet

// Every keyboard shortcut of the interface, in the order the Keyboard Shortcuts window shows
// them. An entry with an `action` works in the whole window: the root screen binds its keys from
// this table and runs the action of that name. The others are answered by the focused control
// (a row, a list, a form, a dialog) and are here so that the window lists them too. Titles are
// string-table keys; `keys` are key sequences as Qt reads them, `shown` the text of the keycaps
// where a sequence alone would not say it (the arrows, "Menu").
QtObject {
    readonly property var sections: [
        {
            title: "General",
            entries: [
                { action: "menu", keys: ["F10"], title: "Main Menu" },
                { action: "shortcuts", keys: ["Ctrl+?"], title: "Keyboard Shortcuts" },
                { action: "showExpenses", keys: ["Ctrl+1"], title: "Show Expenses" },
                { action: "showAnalysis", keys: ["Ctrl+2"], title: "Show Analysis" },
                { action: "showSettings", keys: ["Ctrl+3"], title: "Show Settings" },
                { action: "close", keys: ["Ctrl+W"], title: "Close Window" },
                { action: "quit", keys: ["Ctrl+Q"], title: "Quit" }
            ]
        },
        {
            title: "Expenses",
            entries: [
                { action: "newExpense", keys: ["Ctrl+N"], title: "New Expense" },
                { action: "find", keys: ["Ctrl+F"], title: "Search" },
                { action: "undoDelete", keys: ["Ctrl+Z"], title: "Undo Delete" },
                { action: "previousMonth", keys: ["Ctrl+Left"], shown: ["Ctrl+\u2190"], title: "Previous Month" },
                { action: "nextMonth", keys: ["Ctrl+Right"], shown: ["Ctrl+\u2192"], title: "Next Month" },
                { keys: ["PgUp", "PgDown"], shown: ["Page Up", "Page Down"], title: "Previous or Next Month (on the month switcher)" },
                { keys: ["Del"], shown: ["Delete"], title: "Delete the Expense (on a row)" },
                { keys: ["Menu", "Shift+F10"], shown: ["Menu", "Shift+F10"], title: "Actions of the Expense (on a row)" },
                { keys: ["Return"], shown: ["Enter"], title: "Save the Form (in the amount or note)" },
                { keys: ["Shift+Return"], shown: ["Shift+Enter"], title: "Line Break (in the note)" }
            ]
        },
        {
            title: "Moving Around",
            entries: [
                { keys: ["Tab", "Shift+Tab"], title: "Next or Previous Group" },
                { keys: ["Up", "Down", "Left", "Right"], shown: ["\u2191", "\u2193", "\u2190", "\u2192"], title: "Move Within a Group or Scroll" },
                { keys: ["Home", "End"], title: "First or Last Row, Top or Bottom" },
                { keys: ["PgUp", "PgDown"], shown: ["Page Up", "Page Down"], title: "Scroll a Page" },
                { keys: ["Space", "Return"], shown: ["Space", "Enter"], title: "Activate the Focused Control" },
                { keys: ["Esc"], shown: ["Escape"], title: "Close a Dialog, a Panel or the Search" }
            ]
        }
    ]

    // The entries bound in the whole window, flat.
    readonly property var bound: {
        const result = []
        for (const section of sections)
            for (const entry of section.entries)
                if (entry.action)
                    result.push(entry)
        return result
    }

    // The keycap texts of an entry as the window shows them: the words a keyboard does not print
    // ("Space", the menu key) in the interface language, the rest as printed on the keys.
    function keyTexts(entry) {
        const names = entry.shown || entry.keys
        return names.map(name => name.split("+").map(part => keyWords[part] !== undefined
                                                             ? L10n.t(keyWords[part]) : part).join("+"))
    }
    readonly property var keyWords: ({ "Space": "Space", "Menu": "Menu key" })
}
