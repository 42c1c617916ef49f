// Stands in for the shell's Shell library, which only the shell can load.
export default {ActionMode: {NORMAL: 1, OVERVIEW: 2}};
