// LocalDB: the library's indexed database.
