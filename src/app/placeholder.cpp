// The desktop program's windows are added here.
