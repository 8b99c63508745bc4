*	ALL;comment onlyX* Y Zÿanything

