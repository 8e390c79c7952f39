// Shared test fixtures are compiled into tarvoni_test_support.
