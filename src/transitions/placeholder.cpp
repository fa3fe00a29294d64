// The transition engine and effects are added here.
