// A program that does nothing; its version resource is what the tests read.
int main() { return 0; }
