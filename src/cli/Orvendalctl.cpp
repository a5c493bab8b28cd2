// orvendalctl
