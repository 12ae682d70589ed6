// Carries the test programs' precompiled header.
