// A header of the lens library.
